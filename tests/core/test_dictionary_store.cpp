#include "Fixtures.h"
#include "core/DictionaryStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace vesko;
using vesko::fixtures::DictRows;
using vesko::fixtures::makeDict;
using vesko::fixtures::TempDir;
using Strings = std::vector<std::string>;

TEST(DictionaryStoreReal, AnswersReadingsGlossesMeaningsAndFrequencies) {
    DictionaryStore dict(fixtures::realDictPath());
    EXPECT_EQ(dict.lookupChar("數"), (Strings{"số", "sổ", "sác", "xúc"}));
    EXPECT_TRUE(dict.lookupChar("a").empty());
    EXPECT_EQ(dict.charGloss("學"), "bắt chước");
    ASSERT_TRUE(dict.charMeaning("學"));
    EXPECT_GT(dict.charMeaning("學")->size(), 100u);
    EXPECT_FALSE(dict.charGloss("a"));

    Strings thanh = dict.lookupAm(" Thanh\n");
    EXPECT_EQ(thanh.size(), 10u);
    for (const char* c : {"声", "聲", "清", "青"})
        EXPECT_NE(std::find(thanh.begin(), thanh.end(), c), thanh.end()) << c;
    EXPECT_EQ(dict.lookupAm("tư").size(), 56u);

    EXPECT_EQ(dict.corpusFreq("声"), 206083);
    EXPECT_EQ(dict.corpusFreq("聲"), 206083);
    EXPECT_EQ(dict.corpusFreq("a"), 0);
}

TEST(DictionaryStoreReal, TopCharsAreTheMostFrequentWithReadings) {
    DictionaryStore dict(fixtures::realDictPath());
    Strings top = dict.topCharsByFreq(800);
    ASSERT_EQ(top.size(), 800u);
    for (std::size_t i = 0; i < top.size(); ++i) {
        EXPECT_FALSE(dict.lookupChar(top[i]).empty()) << top[i];
        if (i) {
            EXPECT_GE(dict.corpusFreq(top[i - 1]), dict.corpusFreq(top[i])) << i;
        }
    }
    // A shorter list is a prefix of the longer one.
    Strings ten = dict.topCharsByFreq(10);
    EXPECT_TRUE(std::equal(ten.begin(), ten.end(), top.begin()));
}

TEST(DictionaryStore, MissingRowsAndEmptyTextsAreAbsent) {
    TempDir dir;
    DictRows rows;
    rows.hanViet = {{"甲", " giáp "}, {"甲", "giáp"}, {"甲", "giáp"}, {"乙", "ất"}};
    rows.kadrel = {{"甲", "", ""}, {"乙", std::nullopt, "nghĩa"}, {"丙", "bính", std::nullopt}};
    DictionaryStore dict(makeDict(dir, rows));

    // Untrimmed, duplicates kept, row order.
    EXPECT_EQ(dict.lookupChar("甲"), (Strings{" giáp ", "giáp", "giáp"}));
    EXPECT_TRUE(dict.lookupChar("丁").empty());
    EXPECT_FALSE(dict.charGloss("甲"));
    EXPECT_FALSE(dict.charMeaning("甲"));
    EXPECT_FALSE(dict.charGloss("乙"));
    EXPECT_EQ(dict.charMeaning("乙"), "nghĩa");
    EXPECT_EQ(dict.charGloss("丙"), "bính");
    EXPECT_FALSE(dict.charMeaning("丙"));
    EXPECT_FALSE(dict.charGloss("丁"));

    // The lists give what the single lookups give, in the order asked, repeats kept.
    const Strings asked = {"甲", "丁", "乙", "丙", "甲"};
    std::vector<Strings> readings;
    std::vector<std::optional<std::string>> glosses;
    for (const auto& ch : asked) {
        readings.push_back(dict.lookupChar(ch));
        glosses.push_back(dict.charGloss(ch));
    }
    EXPECT_EQ(dict.lookupChars(asked), readings);
    EXPECT_EQ(dict.charGlosses(asked), glosses);
    EXPECT_TRUE(dict.lookupChars({}).empty());
}

TEST(DictionaryStore, LookupAmFoldsOnlyAsciiOfStoredReadings) {
    TempDir dir;
    DictRows rows;
    rows.hanViet = {{"甲", "THANH"},  {"乙", "thanh"}, {"乙", "Thanh"},
                    {"丙", "Đông"},   {"丁", "đông"},  {"戊", "tHAnh"},
                    {"己X", "thanh"}, {"", "thanh"},   {"庚", "giáp"}};
    DictionaryStore dict(makeDict(dir, rows));

    // Stored capitals A-Z match; the character of a longer text is its first; empty is skipped;
    // a character comes once.
    EXPECT_EQ(dict.lookupAm("thanh"), (Strings{"甲", "乙", "戊", "己"}));
    EXPECT_EQ(dict.lookupAm("\tTHANH "), (Strings{"甲", "乙", "戊", "己"}));
    // The argument is lower-cased fully, the stored text only in ASCII: Đ never matches.
    EXPECT_EQ(dict.lookupAm("ĐÔNG"), (Strings{"丁"}));
    EXPECT_EQ(dict.lookupAm("đông"), (Strings{"丁"}));
    for (const char* blank : {"", "   ", "\n\t \r\n", "\u3000"})
        EXPECT_TRUE(dict.lookupAm(blank).empty());
    EXPECT_TRUE(dict.lookupAm("nothing").empty());
}

TEST(DictionaryStore, LookupAmFindsEitherTonePlacementOfOaOeUy) {
    TempDir dir;
    DictRows rows;
    // The dictionary's placement: the tone on the last vowel of an open oa, oe or uy.
    rows.hanViet = {{"和", "hoà"},  {"化", "hoá"},  {"水", "thuỷ"}, {"醉", "tuý"}, {"委", "uỷ"},
                    {"快", "khoẻ"}, {"完", "hoàn"}, {"鬼", "quỷ"},  {"花", "hoa"}};
    DictionaryStore dict(makeDict(dir, rows));

    struct Case {
        const char* typed;
        Strings found;
    };
    const Case cases[] = {
        {"hòa", {"和"}},  {"hoà", {"和"}},  {"hóa", {"化"}},    {"hoá", {"化"}},
        {"thủy", {"水"}}, {"thuỷ", {"水"}}, {"túy", {"醉"}},    {"tuý", {"醉"}},
        {"ủy", {"委"}},   {"khỏe", {"快"}}, {"khoẻ", {"快"}},   {"HÒA", {"和"}},
        {"Thủy", {"水"}}, {"KHỎE", {"快"}}, {" hòa\n", {"和"}}, {"ho\u0300a", {"和"}}, // decomposed
        {"hoàn", {"完"}},                  // closed: one placement only
        {"hòan", {}},     {"quỷ", {"鬼"}}, // qu-: the u belongs to the consonant
        {"hoa", {"花"}},  {"hòe", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dict.lookupAm(c.typed), c.found) << c.typed;
}

TEST(DictionaryStore, CorpusCountsLaterRowsWin) {
    TempDir dir;
    DictRows rows;
    rows.hanViet = {{"數", "số"}};
    // U+F900 is a compatibility form of 豈; "e" with a combining acute is é decomposed.
    rows.freq = {{"數", 5}, {"甲", 7},      {"甲", 3},       {"乙丙", 9},
                 {"", 4},   {"\uF900", 12}, {"e\u0301x", 13}};
    DictionaryStore dict(makeDict(dir, rows));
    EXPECT_EQ(dict.corpusFreq("豈"), 12);
    EXPECT_EQ(dict.corpusFreq("\u00E9"), 13);

    EXPECT_EQ(dict.corpusFreq("甲"), 3);
    EXPECT_EQ(dict.corpusFreq("乙"), 9);
    EXPECT_EQ(dict.corpusFreq("丙"), 0);
    EXPECT_EQ(dict.corpusFreq("丁"), 0);
    // U+F969 is canonically equivalent to 數.
    EXPECT_EQ(dict.corpusFreq("\uF969"), 5);
}

TEST(DictionaryStore, TopCharsSkipCharsWithoutReadingsAndBreakTiesByText) {
    TempDir dir;
    DictRows rows;
    // 𠀀 (U+20000) sorts after 乙 (U+4E59), which sorts after 丁 (U+4E01).
    rows.hanViet = {{"甲", "giáp"}, {"乙", "ất"}, {"丁", "đinh"}, {"𠀀", "ha"}, {"戊", "mậu"}};
    rows.freq = {{"𠀀", 50}, {"乙", 50}, {"丁", 50}, {"無", 100}, {"甲", 80}, {"戊", 1}};
    DictionaryStore dict(makeDict(dir, rows));

    EXPECT_TRUE(dict.topCharsByFreq(0).empty());
    EXPECT_TRUE(dict.topCharsByFreq(-3).empty());
    // 無 has no reading: skipped, and not counted towards the limit.
    EXPECT_EQ(dict.topCharsByFreq(2), (Strings{"甲", "丁"}));
    EXPECT_EQ(dict.topCharsByFreq(100), (Strings{"甲", "丁", "乙", "𠀀", "戊"}));
}

TEST(DictionaryStore, OpeningAMissingPathFailsAndCreatesNothing) {
    TempDir dir;
    for (std::string path : {dir.file("missing.sqlite"), dir.file("no/such/folder/dict.sqlite")}) {
        try {
            DictionaryStore dict(path);
            FAIL() << "opened " << path;
        } catch (const DictionaryError& e) {
            EXPECT_EQ(e.kind(), DictionaryError::Kind::cannotOpen);
            EXPECT_FALSE(e.message().empty());
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// A folder, a file of random bytes, a text file and an empty database: each either fails to
// open or gives the neutral result of every operation.
TEST(DictionaryStore, NonDatabasesFailToOpenOrGiveNeutralResults) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "folder.sqlite");
    {
        std::ofstream out(dir.file("random.sqlite"), std::ios::binary);
        std::mt19937 rng(7);
        for (int i = 0; i < 8192; ++i)
            out.put(static_cast<char>(rng() & 0xFF));
        std::ofstream(dir.file("text.sqlite")) << "han_viet,char,am\n數,số\n";
        std::ofstream(dir.file("empty.sqlite"));
    }
    std::string emptyDb = dir.file("nodata.sqlite");
    {
        std::string error;
        auto db = sql::Connection::open(emptyDb, sql::OpenMode::ReadWriteCreate, error);
        ASSERT_TRUE(db && db->exec("CREATE TABLE other(x)"));
    }
    for (const std::string name :
         {"folder.sqlite", "random.sqlite", "text.sqlite", "empty.sqlite", "nodata.sqlite"}) {
        SCOPED_TRACE(name);
        try {
            DictionaryStore dict(dir.file(name));
            EXPECT_TRUE(dict.lookupChar("數").empty());
            EXPECT_TRUE(dict.lookupAm("số").empty());
            EXPECT_FALSE(dict.charGloss("數"));
            EXPECT_FALSE(dict.charMeaning("數"));
            EXPECT_EQ(dict.corpusFreq("數"), 0);
            EXPECT_TRUE(dict.topCharsByFreq(800).empty());
        } catch (const DictionaryError& e) {
            EXPECT_EQ(e.kind(), DictionaryError::Kind::cannotOpen);
        }
    }
}
