// Checks the dict.sqlite that the build wrote against facts of the source data.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

class BuiltDictionary : public ::testing::Test {
protected:
    sqlite3* db = nullptr;
    void SetUp() override {
        std::string path = std::string(VESKO_TEST_RESOURCE_DIR) + "/dict.sqlite";
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(db); }

    std::vector<std::string> texts(const std::string& sql, const std::string& arg) {
        sqlite3_stmt* st = nullptr;
        std::vector<std::string> out;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }
    long long integer(const std::string& sql, const std::string& arg = {}) {
        auto v = texts(sql, arg);
        return v.empty() ? -1 : std::stoll(v.front());
    }
};

TEST_F(BuiltDictionary, HoldsEveryCharacterWithItsReadingsInOrder) {
    EXPECT_EQ(integer("SELECT count(DISTINCT char) FROM han_viet"), 13901);
    EXPECT_EQ(integer("SELECT count(*) FROM han_viet"), 16857);
    EXPECT_EQ(texts("SELECT am FROM han_viet WHERE char = ? ORDER BY rowid", "數"),
              (std::vector<std::string>{"số", "sổ", "sác", "xúc"}));
}

TEST_F(BuiltDictionary, HoldsGlossesMeaningsAndCounts) {
    EXPECT_EQ(texts("SELECT gloss FROM kadrel WHERE char = ?", "學"),
              std::vector<std::string>{"bắt chước"});
    EXPECT_EQ(integer("SELECT count(*) FROM kadrel"), 10781);
    EXPECT_GT(integer("SELECT n FROM corpus_freq WHERE char = ?", "的"), 7000000);
    // A traditional form is counted at least as often as its simplified form.
    EXPECT_EQ(integer("SELECT n FROM corpus_freq WHERE char = ?", "聲"),
              integer("SELECT n FROM corpus_freq WHERE char = ?", "声"));
    EXPECT_EQ(integer("SELECT count(*) FROM corpus_freq WHERE n <= 0 OR n > 2147483647"), 0);
}

TEST_F(BuiltDictionary, HasTheIndexesTheLookupsUse) {
    for (const char* name :
         {"han_viet_char", "han_viet_lower_am", "kadrel_char", "corpus_freq_char"})
        EXPECT_EQ(
            integer("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?", name),
            1)
            << name;
}

} // namespace
