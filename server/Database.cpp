/*
 * Wraps one SQLite connection, its prepared statements and its transactions so that C++ scopes
 * release them and SQLite's error codes become DatabaseError. Opening a Database creates the
 * folders, file and tables that are missing; a Statement is then prepared on it, bound, stepped
 * and read column by column. A Transaction brackets several such statements and undoes them unless
 * commit succeeds. Statements and transactions hold a reference to the Database, so it must
 * outlive them.
 */
#include "Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace vesko::service {

namespace {

// Additive only: tables and indexes are created when missing and never altered or dropped.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (k TEXT PRIMARY KEY, v INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS store_info (k TEXT PRIMARY KEY, v TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS access_token (
  token_sha256 TEXT PRIMARY KEY,
  account TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sync_card (
  account TEXT NOT NULL,
  uid TEXT NOT NULL,
  front TEXT NOT NULL,
  am TEXT, gloss TEXT, source TEXT,
  stability REAL NOT NULL, difficulty REAL NOT NULL,
  reps INTEGER NOT NULL, lapses INTEGER NOT NULL,
  state TEXT,
  due INTEGER NOT NULL, last_day INTEGER NOT NULL, suspended INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  device_id TEXT NOT NULL,
  PRIMARY KEY (account, uid));
CREATE INDEX IF NOT EXISTS idx_sync_card_seq ON sync_card(account, seq);
CREATE TABLE IF NOT EXISTS sync_log (
  account TEXT NOT NULL,
  log_id TEXT NOT NULL,
  card_uid TEXT NOT NULL,
  ts INTEGER NOT NULL, day INTEGER NOT NULL, rating INTEGER NOT NULL,
  elapsed INTEGER NOT NULL, interval INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  device_id TEXT NOT NULL,
  PRIMARY KEY (account, log_id));
CREATE INDEX IF NOT EXISTS idx_sync_log_seq ON sync_log(account, seq);
CREATE TABLE IF NOT EXISTS stats_event (
  id INTEGER PRIMARY KEY,
  device_id TEXT NOT NULL,
  name TEXT NOT NULL,
  params TEXT NOT NULL,
  received_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS stats_lookup (
  id INTEGER PRIMARY KEY,
  device_id TEXT NOT NULL,
  zh TEXT NOT NULL,
  received_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS translation (
  zh TEXT PRIMARY KEY,
  vi TEXT NOT NULL,
  model TEXT,
  updated_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS translation_queue (
  zh TEXT PRIMARY KEY,
  requests INTEGER NOT NULL,
  first_at INTEGER NOT NULL,
  last_at INTEGER NOT NULL);
)sql";

// mkdir makes one level at a time, so parents are made first: for a/b/c with only a present, a/b
// comes before a/b/c. The recursion ends at an existing folder, an empty path or the root, which
// is its own parent.
void createPrivateFolders(const std::filesystem::path& dir) {
    std::error_code ec;
    if (dir.empty() || std::filesystem::exists(dir, ec)) return;
    if (dir.has_parent_path() && dir.parent_path() != dir) createPrivateFolders(dir.parent_path());
    ::mkdir(dir.c_str(), 0700);
}

} // namespace

Database::Database(const std::string& path) {
    // Tokens' hashes, devices and what they looked up are nobody else's business: folders
    // made here are the user's alone, and so is a new file (SQLite gives its journal files
    // the mode of the database). Folders and files that exist keep their modes.
    createPrivateFolders(std::filesystem::path(path).parent_path()); // the open decides
    // O_EXCL makes this succeed only for a file that is not there yet, so the mode 0600 is set at
    // creation. For an existing file it fails, which is expected and ignored.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    int rc = sqlite3_open_v2(path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can hand back a connection even when opening fails. It holds the message, so the
        // text is copied before the close.
        std::string msg = db_ ? sqlite3_errmsg(db_) : "unknown";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError("cannot open " + path + ": " + msg);
    }
    // Makes a locked database wait up to 5000 ms before it fails. Set ahead of the statements
    // below, since they may need locks themselves.
    sqlite3_busy_timeout(db_, 5000);
    // A constructor that throws gets no destructor call, so the connection has to be closed here.
    try {
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA foreign_keys=ON");
        exec(kSchema);
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

// sqlite3_close refuses while prepared statements remain, so every Statement must be gone before
// its Database.
Database::~Database() {
    sqlite3_close(db_);
}

// Takes several statements in one string, as the schema needs, and discards rows. SQLite allocates
// the error text, so it is copied and then freed before the throw.
void Database::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : errorMessage();
        sqlite3_free(err);
        throw DatabaseError(msg);
    }
}

int Database::changes() const {
    return sqlite3_changes(db_);
}

// SQLite keeps the message of the latest call on the connection, so read it before making another.
std::string Database::errorMessage() const {
    return db_ ? sqlite3_errmsg(db_) : "unknown";
}

// Only the first statement in the string is compiled. When that fails stmt_ stays null, so the
// destructor that will not run has nothing to release.
Statement::Statement(Database& db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK)
        throw DatabaseError(db.errorMessage());
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

// Parameter indexes start at 1. SQLITE_TRANSIENT has SQLite copy the text at once, so the view may
// end right after the call.
Statement& Statement::bind(int index, std::string_view text) {
    if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK)
        throw DatabaseError(db_.errorMessage());
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
    // No value becomes SQL NULL, while an empty string is stored as an empty string.
    if (!text) {
        if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) throw DatabaseError(db_.errorMessage());
        return *this;
    }
    return bind(index, std::string_view(*text));
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        throw DatabaseError(db_.errorMessage());
    return *this;
}

Statement& Statement::bind(int index, double value) {
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK)
        throw DatabaseError(db_.errorMessage());
    return *this;
}

// Columns may be read after true and until the next step or reset. Any other result throws,
// including a lock still held when the busy time-out ends.
bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DatabaseError(db_.errorMessage());
}

void Statement::run() {
    while (step()) {
    }
}

// sqlite3_reset rewinds but keeps the bound values, hence the second call: a parameter not bound
// again reads as NULL instead of the previous round's value.
void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

// Columns count from 0, unlike bind's indexes. A NULL reads as 0; ask isNull to tell them apart.
std::int64_t Statement::int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string Statement::text(int column) const {
    // The text is fetched before its length because fetching may convert the value to UTF-8 and
    // change its size. Using that length keeps zero bytes inside the text.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!p) return {};
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> Statement::optionalText(int column) const {
    // The type is asked first, since SQLite leaves it undefined once a column has been converted.
    if (isNull(column)) return std::nullopt;
    return text(column);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Database& db) : db_(db) {
    // IMMEDIATE takes the write lock now, so a competing writer is waited for here and not halfway
    // through the changes.
    db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    // The result is ignored because a destructor must not throw.
    if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    db_.exec("COMMIT");
    // Reached only when COMMIT worked; if it throws, done_ stays false and the destructor rolls
    // back.
    done_ = true;
}

} // namespace vesko::service
