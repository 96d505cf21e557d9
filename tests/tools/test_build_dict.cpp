// Checks the dict.sqlite that the build wrote against facts of the source data.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <utility>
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
    long long count(const std::string& ch) {
        return std::max(0LL, integer("SELECT n FROM corpus_freq WHERE char = ?", ch));
    }
    // How many characters with a reading are counted more often than `ch`.
    long long placesAhead(const std::string& ch) {
        return integer("SELECT count(*) FROM corpus_freq f WHERE f.n > " +
                       std::to_string(count(ch)) +
                       " AND EXISTS (SELECT 1 FROM han_viet h WHERE h.char = f.char)");
    }
    std::string gloss(const std::string& ch) {
        auto v = texts("SELECT gloss FROM kadrel WHERE char = ?", ch);
        return v.empty() ? "(none)" : v.front();
    }
    std::string meaning(const std::string& ch) {
        auto v = texts("SELECT full FROM kadrel WHERE char = ?", ch);
        return v.empty() ? "(none)" : v.front();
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
    // Every entry of the meanings file, and 68 characters that take another form's entry.
    EXPECT_EQ(integer("SELECT count(*) FROM kadrel"), 10781 + 68);
    EXPECT_GT(integer("SELECT n FROM corpus_freq WHERE char = ?", "的"), 7000000);
    EXPECT_EQ(integer("SELECT count(*) FROM corpus_freq WHERE n <= 0 OR n > 2147483647"), 0);
}

TEST_F(BuiltDictionary, ATraditionalFormBorrowsOnlyTheCountOfTheFormThatStandsForItAlone) {
    // 声 学 这 are written only for 聲 學 這 (Unihan lists 这 as its own traditional form too,
    // but its readings come from 這).
    for (auto [simplified, traditional] :
         {std::pair{"声", "聲"}, std::pair{"学", "學"}, std::pair{"这", "這"}})
        EXPECT_EQ(count(traditional), count(simplified)) << traditional;
    // 了 出 同 面 are characters of their own beside 瞭 齣 衕 麵, and 发 stands for both 發 and
    // 髮: those keep the corpus's own counts and stay out of the seeded 800.
    for (auto [traditional, own] :
         {std::pair{"瞭", 395}, std::pair{"齣", 2}, std::pair{"衕", 1}, std::pair{"麵", 1}}) {
        EXPECT_EQ(count(traditional), own) << traditional;
        EXPECT_GE(placesAhead(traditional), 800) << traditional;
    }
    EXPECT_LT(count("發"), count("发") / 100);
    EXPECT_LT(count("髮"), count("发") / 100);
}

TEST_F(BuiltDictionary, ASimplifiedFormWithoutAnEntryTakesItsTraditionalFormsEntry) {
    EXPECT_EQ(gloss("專"), "chuyên (耑)");
    EXPECT_EQ(gloss("专"), gloss("專"));
    EXPECT_EQ(meaning("专"), meaning("專"));
    EXPECT_EQ(gloss("砖"), gloss("磚"));
    // The meanings file lists 增 under 増 (U+5897), another encoding of the same character.
    EXPECT_EQ(gloss("增"), "thêm");
    // A form with an entry of its own keeps it.
    EXPECT_EQ(gloss("学"), "bắt chước");
    EXPECT_EQ(gloss("声"), "tục dùng như chữ thanh 聲; tiếng (聲)");
}

TEST_F(BuiltDictionary, ShortGlossesStartWithoutASenseNumber) {
    EXPECT_EQ(gloss("時"), "Mùa");
    EXPECT_EQ(gloss("讲"), "Hòa giải");
    EXPECT_EQ(gloss("摯"), "Của làm tin, cũng như chữ chí 贄");
    EXPECT_EQ(gloss("苗"), "(Danh) Lúa non");
    // A gloss that was only the number takes the first phrase of the first sense.
    EXPECT_EQ(gloss("度"), "Đồ đo");
    EXPECT_EQ(gloss("桎"), "Cái cùm chân");
    EXPECT_EQ(integer("SELECT count(*) FROM kadrel WHERE gloss GLOB '[0-9]*' OR gloss = ''"), 0);
    // The full meaning is left as written.
    EXPECT_EQ(meaning("時").rfind("1 Mùa.", 0), 0u);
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
