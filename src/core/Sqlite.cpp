#include "Sqlite.h"

#include <sqlite3.h>

#include <limits>
#include <utility>

namespace vesko::sql {

std::optional<Connection> Connection::open(const std::string& path, OpenMode mode,
                                           std::string& error) {
    sqlite3* db = nullptr;
    int flags = mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY
                                           : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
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
    if (!db_) return false;
    std::string copy(script);
    return sqlite3_exec(db_, copy.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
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
    if (sqlText.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
    if (sqlite3_prepare_v2(db.handle(), sqlText.data(), static_cast<int>(sqlText.size()), &stmt_,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
    // An empty view may carry a null pointer, which SQLite would bind as NULL, not as "".
    if (stmt_)
        sqlite3_bind_text64(stmt_, index, text.data() ? text.data() : "", text.size(),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bindInt32(int index, std::int32_t value) {
    if (stmt_) sqlite3_bind_int(stmt_, index, value);
    return *this;
}

Statement& Statement::bind(int index, double value) {
    if (stmt_) sqlite3_bind_double(stmt_, index, value);
    return *this;
}

Statement& Statement::bindNull(int index) {
    if (stmt_) sqlite3_bind_null(stmt_, index);
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

bool Statement::step() {
    return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW;
}

bool Statement::run() {
    if (!stmt_) return false;
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

void Statement::reset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Statement::isNull(int column) const {
    return !stmt_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::optional<std::string> Statement::text(int column) const {
    if (isNull(column)) return std::nullopt;
    const auto* p = sqlite3_column_text(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    if (!p) return std::string();
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

std::string Statement::textOr(int column, std::string_view fallback) const {
    auto t = text(column);
    return t ? *t : std::string(fallback);
}

std::int64_t Statement::int64(int column) const {
    return stmt_ ? sqlite3_column_int64(stmt_, column) : 0;
}

std::int32_t Statement::int32(int column) const {
    return stmt_ ? sqlite3_column_int(stmt_, column) : 0;
}

double Statement::real(int column) const {
    return stmt_ ? sqlite3_column_double(stmt_, column) : 0.0;
}

Transaction::Transaction(Connection& db) : db_(db) {
    begun_ = db_.exec("BEGIN");
}

Transaction::~Transaction() {
    if (begun_ && !done_) db_.exec("ROLLBACK");
}

bool Transaction::commit() {
    if (!begun_ || done_) return false;
    done_ = db_.exec("COMMIT");
    return done_;
}

} // namespace vesko::sql
