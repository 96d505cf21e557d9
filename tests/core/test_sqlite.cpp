#include "core/Sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace vesko;

TEST(Sqlite, OpenReadOnlyNeverCreatesAFile) {
    auto path = std::filesystem::temp_directory_path() / "vesko-sqlite-missing-file.sqlite";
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
        sql::Statement ins(*db, "INSERT INTO t(a, b) VALUES (?, ?)");
        std::string text("x\0y", 3); // embedded NUL survives the round trip
        ASSERT_TRUE(ins.bind(1, std::string_view(text)).bind(2, std::int64_t{1} << 40).run());
    }
    sql::Statement sel(*db, "SELECT a, b, NULL FROM t");
    ASSERT_TRUE(sel.step());
    EXPECT_EQ(sel.text(0), std::string("x\0y", 3));
    EXPECT_EQ(sel.int64(1), std::int64_t{1} << 40);
    EXPECT_FALSE(sel.text(2).has_value());
    EXPECT_FALSE(sel.step());

    sql::Statement empty(*db, "SELECT ? IS NULL, length(?)");
    ASSERT_TRUE(empty.bind(1, std::string_view()).bind(2, std::string_view()).step());
    EXPECT_EQ(empty.int64(0), 0); // an empty text, not NULL
    EXPECT_EQ(empty.int64(1), 0);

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
