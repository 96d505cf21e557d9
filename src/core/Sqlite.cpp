/*
 * Wraps SQLite connections, prepared statements and transactions in objects that release their
 * handles on destruction. A Statement is prepared from a Connection, bound, stepped and read; if
 * preparing fails, its null handle turns the later calls into no-ops. Failures are formatted by
 * reportFailure() and passed to one process-wide sink, while callers see only false, absent or
 * zero values. Statements must be destroyed before their Connection, because SQLite does not close
 * a connection that still has unfinalized statements.
 */
#include "Sqlite.h"

#include <sqlite3.h>

#include <atomic>
#include <limits>
#include <string>
#include <utility>

namespace vesko::sql {

namespace {

std::atomic<FailureSink>& failureSink() {
    // A function-local static is ready on first use, even during the static initialisation of
    // other units. Being atomic, it can be replaced while other threads report failures.
    static std::atomic<FailureSink> sink{nullptr};
    return sink;
}

// The database's file name without its folder, which tells the three stores apart.
std::string_view fileOf(sqlite3* db) {
    const char* path = db ? sqlite3_db_filename(db, "main") : nullptr;
    // An in-memory or temporary database has no file name, so a fixed word stands in for it.
    if (!path || !*path) return "memory";
    const std::string_view full(path);
    const auto slash = full.rfind('/');
    return slash == std::string_view::npos ? full : full.substr(slash + 1);
}

// The start of a statement's text on one line: enough to tell which statement it is.
std::string excerpt(std::string_view sqlText) {
    constexpr std::size_t kLongest = 80;
    std::string out;
    bool space = false;
    for (char c : sqlText) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            // A run of whitespace only sets a flag, and the space is written before the next
            // visible character. Leading and trailing whitespace thus vanish: "SELECT a\n  FROM t"
            // becomes "SELECT a FROM t".
            space = !out.empty();
            continue;
        }
        if (out.size() >= kLongest) {
            // Never half a character: the cut moves back to the start of one.
            while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
                out.pop_back();
            // The lead byte follows its continuation bytes out, so a multibyte character at the
            // cut is dropped whole even if it was complete; an ASCII character stays.
            if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
            out += "...";
            break;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// "study.sqlite: step failed (database is locked) in: UPDATE card SET ..."
// `reason` in place of SQLite's message, for a failure found before SQLite saw the statement.
void reportFailure(sqlite3* db, std::string_view what, std::string_view sqlText,
                   const char* reason = nullptr) {
    // Loaded once, so that the null test and the call below use the same sink even if it is
    // replaced in between.
    const FailureSink sink = failureSink().load();
    if (!sink) return;
    std::string message(fileOf(db));
    message += ": ";
    message += what;
    message += " failed (";
    // sqlite3_errmsg describes the connection's most recent call, so a failure must be reported
    // before anything else runs on that connection.
    message += reason ? reason : db ? sqlite3_errmsg(db) : "no connection";
    message += ") in: ";
    message += excerpt(sqlText);
    sink(message);
}

std::string_view textOf(sqlite3_stmt* stmt) {
    const char* text = sqlite3_sql(stmt);
    // Building a string_view from a null pointer is undefined, hence the explicit empty one.
    return text ? std::string_view(text) : std::string_view();
}

} // namespace

void setFailureSink(FailureSink sink) noexcept {
    failureSink().store(sink);
}

std::optional<Connection> Connection::open(const std::string& path, OpenMode mode,
                                           std::string& error) {
    sqlite3* db = nullptr;
    int flags = mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY
                                           : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails. Its message belongs to
        // that connection, so it is copied before the close; closing null does nothing.
        error = db ? sqlite3_errmsg(db) : "unknown";
        sqlite3_close(db);
        return std::nullopt;
    }
    // Statements wait briefly for another process holding the file instead of failing at once.
    sqlite3_busy_timeout(db, 2000);
    return Connection(db);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    // Without this test, a self-move would close the handle and then keep the closed pointer.
    if (this != &other) {
        sqlite3_close(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    sqlite3_close(db_);
}

bool Connection::exec(std::string_view script) {
    return run(script, true);
}

bool Connection::tryExec(std::string_view script) {
    return run(script, false);
}

bool Connection::run(std::string_view script, bool report) {
    if (!db_) return false;
    // sqlite3_exec needs a terminating NUL, which a string_view does not guarantee.
    std::string copy(script);
    const bool ok = sqlite3_exec(db_, copy.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok && report) reportFailure(db_, "script", script);
    return ok;
}

std::string Connection::errorMessage() const {
    return db_ ? sqlite3_errmsg(db_) : "unknown";
}

std::int64_t Connection::lastInsertRowId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

std::int64_t Connection::changes() const {
    return db_ ? sqlite3_changes64(db_) : 0;
}

Statement::Statement(const Connection& db, std::string_view sqlText) {
    if (!db.handle()) return;
    // SQLite takes the length as an int. A size of 2147483648 would turn negative in the cast, and
    // SQLite would then read up to the first NUL instead.
    if (sqlText.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        reportFailure(db.handle(), "prepare", sqlText, "statement too long");
        return;
    }
    // Only the first statement in the text is compiled, since no pointer to the remainder is
    // requested; scripts of several statements belong in exec().
    if (sqlite3_prepare_v2(db.handle(), sqlText.data(), static_cast<int>(sqlText.size()), &stmt_,
                           nullptr) != SQLITE_OK) {
        // A failed prepare leaves stmt_ null and finalizing null does nothing, so SQLite's message
        // is still the one from the prepare when it is reported.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        reportFailure(db.handle(), "prepare", sqlText);
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
    // An empty view may carry a null pointer, which SQLite would bind as NULL, not as "".
    if (!stmt_) return *this;
    return bound(index, sqlite3_bind_text64(stmt_, index, text.data() ? text.data() : "",
                                            text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Statement& Statement::bind(int index, std::int64_t value) {
    return stmt_ ? bound(index, sqlite3_bind_int64(stmt_, index, value)) : *this;
}

Statement& Statement::bindInt32(int index, std::int32_t value) {
    return stmt_ ? bound(index, sqlite3_bind_int(stmt_, index, value)) : *this;
}

Statement& Statement::bind(int index, double value) {
    return stmt_ ? bound(index, sqlite3_bind_double(stmt_, index, value)) : *this;
}

Statement& Statement::bindNull(int index) {
    return stmt_ ? bound(index, sqlite3_bind_null(stmt_, index)) : *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
    // Absent text is stored as NULL, while a present but empty text is stored as "".
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

// Reports a failed bind and returns the statement so that calls can be chained. The failure does
// not show in the return value of the chain. Binding after step() without a reset() in between is
// one such failure.
Statement& Statement::bound(int index, int rc) {
    if (rc != SQLITE_OK)
        reportFailure(sqlite3_db_handle(stmt_), "bind of parameter " + std::to_string(index),
                      textOf(stmt_));
    return *this;
}

bool Statement::step() {
    if (!stmt_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    // The end of the rows and an error both return false; only the error reaches the sink. A
    // caller that must tell them apart for a write uses run().
    if (rc != SQLITE_DONE) reportFailure(sqlite3_db_handle(stmt_), "step", textOf(stmt_));
    return false;
}

bool Statement::run() {
    if (!stmt_) return false;
    int rc;
    // Rows are discarded: a statement that returns some has to be stepped past them before it
    // finishes.
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) reportFailure(sqlite3_db_handle(stmt_), "step", textOf(stmt_));
    return rc == SQLITE_DONE;
}

void Statement::reset() {
    if (!stmt_) return;
    // The return value would only repeat the error of the last step, which has been reported
    // already. sqlite3_reset keeps the bound values, so they are cleared separately.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Statement::isNull(int column) const {
    // A statement that did not prepare counts as NULL in every column, which also keeps text()
    // from reading through a null handle.
    return !stmt_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::optional<std::string> Statement::text(int column) const {
    if (isNull(column)) return std::nullopt;
    // The text must be fetched before its length: fetching may convert the value to UTF-8, and the
    // byte count then applies to the converted form. Using the count also keeps any embedded NUL.
    const auto* p = sqlite3_column_text(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    if (!p) return std::string();
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

std::string Statement::textOr(int column, std::string_view fallback) const {
    auto t = text(column);
    // The fallback replaces only absent text; an empty string in the column is returned as it is.
    return t ? *t : std::string(fallback);
}

std::int64_t Statement::int64(int column) const {
    // SQLite also yields 0 for a NULL column, so isNull() is needed where 0 and NULL differ;
    // int32() and real() behave alike.
    return stmt_ ? sqlite3_column_int64(stmt_, column) : 0;
}

std::int32_t Statement::int32(int column) const {
    return stmt_ ? sqlite3_column_int(stmt_, column) : 0;
}

double Statement::real(int column) const {
    return stmt_ ? sqlite3_column_double(stmt_, column) : 0.0;
}

Transaction::Transaction(Connection& db) : db_(db) {
    // SQLite does not nest BEGIN. Inside an open transaction this one fails and begun_ stays
    // false, so neither commit() nor the destructor touches the outer transaction.
    begun_ = db_.exec("BEGIN");
}

Transaction::~Transaction() {
    // After a failed COMMIT SQLite may have rolled back already; the failure that matters has
    // been reported then, and this one would only repeat it.
    if (begun_ && !done_) db_.tryExec("ROLLBACK");
}

bool Transaction::commit() {
    if (!begun_ || done_) return false;
    // done_ is set only on success. A COMMIT that fails because the database is busy leaves the
    // transaction open, so commit() can be called again; otherwise the destructor rolls back.
    done_ = db_.exec("COMMIT");
    return done_;
}

} // namespace vesko::sql
