/*
 * Exercises the SQLite wrapper on in-memory databases and on temporary files. A connection is
 * opened first, statements are prepared on it, bound, stepped and read, and a failure at one of
 * these stages yields a neutral result instead of an exception. Failures can also be reported to a
 * sink set for the whole process. The reporting test installs it through a guard and gathers the
 * lines in one shared list, which has to be emptied before each case.
 */
#include "core/Sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace vesko;

TEST(Sqlite, OpenReadOnlyNeverCreatesAFile) {
    auto path = std::filesystem::temp_directory_path() / "vesko-sqlite-missing-file.sqlite";
    // A file left by an earlier run would let the opening succeed, so it is removed first.
    std::filesystem::remove(path);
    std::string error;
    EXPECT_FALSE(sql::Connection::open(path.string(), sql::OpenMode::ReadOnly, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Sqlite, StatementsBindStepAndFailSoftly) {
    std::string error;
    auto db = sql::Connection::open(":memory:", sql::OpenMode::ReadWriteCreate, error);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE t(a TEXT, b INTEGER); CREATE TABLE u(x);"));
    {
        // Parameters are numbered from 1, while the columns read below start at 0. The value 1 <<
        // 40 does not fit in 32 bits, so a narrowed integer would show.
        sql::Statement ins(*db, "INSERT INTO t(a, b) VALUES (?, ?)");
        // The length is given because a string built from the literal alone would end at the NUL.
        std::string text("x\0y", 3); // embedded NUL survives the round trip
        ASSERT_TRUE(ins.bind(1, std::string_view(text)).bind(2, std::int64_t{1} << 40).run());
    }
    sql::Statement sel(*db, "SELECT a, b, NULL FROM t");
    ASSERT_TRUE(sel.step());
    EXPECT_EQ(sel.text(0), std::string("x\0y", 3));
    EXPECT_EQ(sel.int64(1), std::int64_t{1} << 40);
    EXPECT_FALSE(sel.text(2).has_value());
    EXPECT_FALSE(sel.step());

    // A default string_view has a null data pointer, and SQLite binds NULL when handed a null text
    // pointer, so the wrapper has to treat this case specially.
    sql::Statement empty(*db, "SELECT ? IS NULL, length(?)");
    ASSERT_TRUE(empty.bind(1, std::string_view()).bind(2, std::string_view()).step());
    EXPECT_EQ(empty.int64(0), 0); // an empty text, not NULL
    EXPECT_EQ(empty.int64(1), 0);

    // The failed prepare is remembered: binding still chains, stepping gives false and reading
    // gives no value.
    sql::Statement broken(*db, "SELECT nope FROM missing");
    EXPECT_FALSE(broken.ok());
    EXPECT_FALSE(broken.bind(1, std::string_view("a")).step());
    EXPECT_FALSE(broken.text(0).has_value());
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
    std::string error;
    auto db = sql::Connection::open(":memory:", sql::OpenMode::ReadWriteCreate, error);
    ASSERT_TRUE(db);
    db->exec("CREATE TABLE t(a)");
    {
        // This block ends without a commit, so the destructor must undo the insert. Were row 1
        // kept, the joined text below would hold both values instead of "2".
        sql::Transaction tx(*db);
        db->exec("INSERT INTO t VALUES (1)");
    }
    {
        sql::Transaction tx(*db);
        db->exec("INSERT INTO t VALUES (2)");
        EXPECT_TRUE(tx.commit());
    }
    sql::Statement count(*db, "SELECT group_concat(a) FROM t");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.text(0), "2");
}

namespace {

std::vector<std::string>& reported() {
    // The sink is a plain function with no object to write to, so the lines live in one list
    // shared by the whole program.
    static std::vector<std::string> lines;
    return lines;
}

void collect(std::string_view message) {
    // The text is copied, so the list does not depend on how long the caller's buffer lives.
    reported().emplace_back(message);
}

// Collects what the connections report while it lives.
struct FailureReports {
    FailureReports() {
        // Emptied before the sink is set, so that each guard starts from no lines.
        reported().clear();
        sql::setFailureSink(&collect);
    }
    ~FailureReports() { sql::setFailureSink(nullptr); }
    // A copy's destructor would remove the sink while the first guard still needs it.
    FailureReports(const FailureReports&) = delete;
    FailureReports& operator=(const FailureReports&) = delete;
};

} // namespace

// Each failure that a store answers with a neutral result is reported once, naming the file,
// what failed, SQLite's reason and the statement, but never a value bound to it.
TEST(Sqlite, FailuresAreReportedWithoutTheValuesBound) {
    // A file is used instead of memory because the reports start with the file's name, without its
    // folder.
    const auto path = std::filesystem::temp_directory_path() / "vesko-sqlite-reports.sqlite";
    std::filesystem::remove(path);
    std::string error;
    auto db = sql::Connection::open(path.string(), sql::OpenMode::ReadWriteCreate, error);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE t(a TEXT UNIQUE)"));
    ASSERT_TRUE(sql::Statement(*db, "INSERT INTO t VALUES ('taken')").run());
    const std::string secret = "user's own text";

    struct Case {
        const char* name;
        std::function<void()> act;
        std::string expected; // the whole report; empty: none
    };
    // Reports cut the statement at 80 characters: "SELECT " takes 7 and 73 letters follow before
    // the dots. SQLite's own reason is not cut and still names all 120 letters.
    const std::string longSelect = "SELECT " + std::string(120, 'a') + " FROM t";
    const std::vector<Case> cases{
        {"prepare", [&] { sql::Statement(*db, "SELECT nope FROM missing").step(); },
         "vesko-sqlite-reports.sqlite: prepare failed (no such table: missing) in: "
         "SELECT nope FROM missing"},
        {"bind", [&] { sql::Statement(*db, "SELECT ?").bind(2, std::string_view(secret)); },
         "vesko-sqlite-reports.sqlite: bind of parameter 2 failed (column index out of range) "
         "in: SELECT ?"},
        {"step",
         [&] {
             // The line break and the indentation must appear in the report as a single space,
             // which keeps it on one line. The value is already in the UNIQUE column, so the step
             // fails.
             sql::Statement st(*db, "INSERT INTO t(a)\n    VALUES (?)");
             st.bind(1, std::string_view("taken")).run();
         },
         "vesko-sqlite-reports.sqlite: step failed (UNIQUE constraint failed: t.a) in: "
         "INSERT INTO t(a) VALUES (?)"},
        {"script", [&] { db->exec("CREATE TABLE t(a)"); },
         "vesko-sqlite-reports.sqlite: script failed (table t already exists) in: "
         "CREATE TABLE t(a)"},
        {"long statement", [&] { sql::Statement(*db, longSelect); },
         "vesko-sqlite-reports.sqlite: prepare failed (no such column: " + std::string(120, 'a') +
             ") in: SELECT " + std::string(73, 'a') + "..."},
        {"expected failure", [&] { db->tryExec("CREATE TABLE t(a)"); }, ""},
        {"no failure",
         [&] {
             sql::Statement st(*db, "SELECT a FROM t WHERE a = ?");
             st.bind(1, std::string_view(secret));
             while (st.step()) {
             }
         },
         ""},
    };
    for (const Case& c : cases) {
        FailureReports reports;
        c.act();
        if (c.expected.empty()) {
            // The message is built only when the check fails, so front() is read only if there is
            // a line.
            EXPECT_TRUE(reported().empty()) << c.name << ": " << reported().front();
        } else {
            // This check ends the test on failure, since front() below needs one line to exist.
            ASSERT_EQ(reported().size(), 1u) << c.name;
            EXPECT_EQ(reported().front(), c.expected) << c.name;
        }
        for (const std::string& line : reported())
            EXPECT_EQ(line.find(secret), std::string::npos) << c.name;
    }

    // Without a sink a failure goes nowhere (and costs nothing more).
    reported().clear();
    sql::Statement(*db, "SELECT nope FROM missing");
    EXPECT_TRUE(reported().empty());
    // The connection is closed before its file is deleted.
    db.reset();
    std::filesystem::remove(path);
}
