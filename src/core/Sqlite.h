#pragma once
// A thin RAII layer over the SQLite C API, shared by every store.
//
// A Statement is prepared, bound (text copied at bind time), stepped and finalized within the
// call that creates it; a statement that fails to prepare is "not ok" and every later call on it
// is a no-op that yields the neutral value, so callers fall through to their empty results.
//
// Every such failure (a statement that does not prepare, bind or step, a script that does not
// run) is told to the failure sink, which the application routes into its log: the stores stay
// free of any logging of their own. A report names the database file, SQLite's message and the
// start of the statement's text, never a bound value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace vesko::sql {

using FailureSink = void (*)(std::string_view message);
// Replaces the sink of every connection; none (the default) drops the reports.
void setFailureSink(FailureSink sink) noexcept;

enum class OpenMode { ReadOnly, ReadWriteCreate };

class Connection {
public:
    // Opens `path`. On failure returns nothing and sets `error` to SQLite's message for the
    // failed open, or "unknown" when SQLite allocated no connection. ReadOnly never creates.
    static std::optional<Connection> open(const std::string& path, OpenMode mode,
                                          std::string& error);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Direct execution of a script of one or more statements. False when any statement failed.
    bool exec(std::string_view script);
    // The same for a script whose failure is an expected answer rather than a fault (an additive
    // migration step on a file that has it already): its failure is not reported.
    bool tryExec(std::string_view script);
    std::string errorMessage() const;
    std::int64_t lastInsertRowId() const;
    std::int64_t changes() const;
    sqlite3* handle() const { return db_; }

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    bool run(std::string_view script, bool report);
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(const Connection& db, std::string_view sqlText);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool ok() const { return stmt_ != nullptr; }

    // Parameters are numbered from 1, as in SQL.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t value);
    Statement& bindInt32(int index, std::int32_t value);
    Statement& bind(int index, double value);
    Statement& bindNull(int index);
    Statement& bind(int index, const std::optional<std::string>& text);

    // Advances to the next row: true while a row is available. Anything but a row (done or an
    // error) ends the loop.
    bool step();
    // Steps to completion; true when the statement finished without error.
    bool run();
    // Makes the statement ready to run again, keeping nothing bound.
    void reset();

    bool isNull(int column) const;
    // Column accessors are numbered from 0. Text of a NULL column is absent.
    std::optional<std::string> text(int column) const;
    std::string textOr(int column, std::string_view fallback = {}) const;
    std::int64_t int64(int column) const;
    std::int32_t int32(int column) const;
    double real(int column) const;

private:
    Statement& bound(int index, int rc);

    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN on construction; ROLLBACK on destruction unless commit() succeeded.
class Transaction {
public:
    explicit Transaction(Connection& db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    bool begun() const { return begun_; }
    bool commit();

private:
    Connection& db_;
    bool begun_ = false;
    bool done_ = false;
};

} // namespace vesko::sql
