#include "core/HanTextParser.h"

#include <gtest/gtest.h>

using namespace vesko;
using Strings = std::vector<std::string>;

TEST(HanTextParser, HanCharactersKeepsWholeIdeographsInOrder) {
    struct Case {
        std::string in;
        Strings expected;
    };
    const Case cases[] = {
        {"a漢,字b漢", {"漢", "字", "漢"}},
        {"", {}},
        {"Học hôm nay, 123!", {}},
        {"\U00020000", {"\U00020000"}},                       // Extension B, four UTF-8 bytes
        {"\U0002A6DF\U0002A700\u2F00\u2E80", {"\U0002A6DF"}}, // later extension, radicals: no
        {"\u4E00\u9FFF\u3400\u4DBF\uF900\uFAFF",
         {"\u4E00", "\u9FFF", "\u3400", "\u4DBF", "\uF900", "\uFAFF"}},
        {"\u4DC0\u3007\u3005\uFB00", {}}, // just outside the ranges
        {"漢\uFE00字", {"字"}},           // variation selector: dropped whole
        {"漢\u0301字\U000E0100", {}},     // combining mark, ideographic VS
        {"字\r\n字", {"字", "字"}},
        {"\xE5\xAD", {}}, // a truncated 字: invalid bytes
        {"\xFF字\xC0\x80", {"字"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HanTextParser::hanCharacters(c.in), c.expected) << c.in;
}

TEST(HanTextParser, HanCharactersStopsAtItsLimit) {
    struct Case {
        std::string in;
        std::size_t limit;
        Strings expected;
    };
    const Case cases[] = {
        {"a漢,字b漢", 2, {"漢", "字"}},
        {"a漢,字b漢", 3, {"漢", "字", "漢"}},
        {"a漢,字b漢", 9, {"漢", "字", "漢"}},
        {"漢\uFE00字學", 1, {"字"}}, // only whole ideographs count towards it
        {"漢字", 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HanTextParser::hanCharacters(c.in, c.limit), c.expected) << c.in << c.limit;
}

TEST(HanTextParser, VietSyllablesSplitsAndLowerCases) {
    struct Case {
        std::string in;
        std::optional<Strings> expected;
    };
    const Case cases[] = {
        {"Học  hôm-nay", Strings{"học", "hôm", "nay"}},
        {"  Xin\tchào\nBẠN\u3000ơi ", Strings{"xin", "chào", "bạn", "ơi"}},
        {"thành,thị;(đô)", Strings{"thành", "thị", "đô"}},
        {"học漢hôm", Strings{"học", "hôm"}},
        {"học học", Strings{"học", "học"}},
        {"ĐÔNG Y", Strings{"đông", "y"}},
        {"ho\u0323c", Strings{"h", "c"}},  // decomposed: the accented letter is a separator
        {"nghiêng", Strings{"nghiêng"}},   // 7 letters
        {"abcdefgh", Strings{"abcdefgh"}}, // 8 is allowed
        {"abcdefghi", std::nullopt},       // 9 is not, for the whole text
        {"học abcdefghi", std::nullopt},
        {"học 1", std::nullopt},
        {"1 học", std::nullopt},
        {"học ½", std::nullopt},
        {"học \u2460", std::nullopt}, // circled one
        {"học ٣", std::nullopt},      // Arabic-Indic three
        {"", std::nullopt},
        {" ,.;!? - ", std::nullopt},
        {"漢字", std::nullopt},
        {"😀 👍🏽", std::nullopt},
        {"a\xFF"
         "b",
         Strings{"a", "b"}}, // an invalid byte separates
    };
    for (const Case& c : cases)
        EXPECT_EQ(HanTextParser::vietSyllables(c.in), c.expected) << c.in;
}

TEST(HanTextParser, VietSyllablesAllowsSixtySyllables) {
    auto repeated = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += (i ? " " : "") + std::string("tư");
        return s;
    };
    auto sixty = HanTextParser::vietSyllables(repeated(60));
    ASSERT_TRUE(sixty);
    EXPECT_EQ(sixty->size(), 60u);
    EXPECT_FALSE(HanTextParser::vietSyllables(repeated(61)));
    // A digit after many valid syllables still makes the result none.
    EXPECT_FALSE(HanTextParser::vietSyllables(repeated(40) + " 7"));
}
