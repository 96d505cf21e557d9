#include "core/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vesko;

TEST(Text, CharactersAreGraphemeClusters) {
    // e + combining acute is one character; a flag of two regional indicators is one.
    EXPECT_EQ(
        text::characters("ae\xCC\x81\xF0\x9F\x87\xBB\xF0\x9F\x87\xB3漢"),
        (std::vector<std::string>{"a", "e\xCC\x81", "\xF0\x9F\x87\xBB\xF0\x9F\x87\xB3", "漢"}));
    EXPECT_EQ(text::firstCharacter("𠀀x"), "𠀀");
    EXPECT_EQ(text::firstCharacter(""), "");
    EXPECT_EQ(text::characterCount("học"), 3u);
}

TEST(Text, InvalidBytesBecomeReplacementCharacters) {
    std::string bad = "a\xFF\xC3";
    EXPECT_FALSE(text::isValidUtf8(bad));
    EXPECT_EQ(text::characters(bad),
              (std::vector<std::string>{"a", "\xEF\xBF\xBD", "\xEF\xBF\xBD"}));
}

TEST(Text, EqualityIsCanonicalAndOrderIsByComposedScalars) {
    EXPECT_TRUE(text::equal("h\xE1\xBB\x8D"
                            "c",
                            "ho\xCC\xA3"
                            "c")); // học composed vs decomposed
    EXPECT_FALSE(text::equal("hoc", "học"));
    EXPECT_LT(text::compare("Z", "a"), 0);
    EXPECT_GT(text::compare("ho\xCC\xA3"
                            "c",
                            "hz"),
              0); // ọ (U+1ECD) sorts after z
}

TEST(Text, CaseMappingIsFull) {
    EXPECT_EQ(text::toUpper("ß"), "SS");
    EXPECT_EQ(text::upperFirst("đức"), "Đức");
    EXPECT_EQ(text::upperFirst("ßa"), "SSa");
    EXPECT_EQ(text::upperFirst("Học"), "Học");
    EXPECT_EQ(text::toLower("ĐẤT"), "đất");
}

TEST(Text, TrimKinds) {
    EXPECT_EQ(text::trim(" \t\n học \n"), "học");
    EXPECT_EQ(text::trim(" \t học \n", text::Trim::SpacesAndTabs), "học \n");
    EXPECT_EQ(text::trim("\xE3\x80\x80x\xE3\x80\x80"), "x"); // ideographic spaces
    EXPECT_EQ(text::trim("   "), "");
}

TEST(Text, ForEachCharacterStopsOnRequestAndAllowsNestedTextCalls) {
    std::vector<std::u32string> seen;
    std::vector<std::size_t> nested;
    text::forEachCharacter("ae\u0301👩‍👩‍👧x", [&](std::u32string_view c) {
        seen.emplace_back(c);
        // Other text functions in the callback must not disturb the walk.
        nested.push_back(text::characterCount("abc"));
        return c != U"👩‍👩‍👧";
    });
    EXPECT_EQ(seen, (std::vector<std::u32string>{U"a", U"e\u0301", U"👩‍👩‍👧"}));
    EXPECT_EQ(nested, (std::vector<std::size_t>{3, 3, 3}));
}

TEST(Text, SplitDropsEmptyPiecesAndSplitsOnlyAtWholeSeparators) {
    using S = std::vector<std::string>;
    EXPECT_EQ(text::split(",a,,b ,", ","), (S{"a", "b "}));
    EXPECT_EQ(text::split("", ","), S{});
    EXPECT_EQ(text::split(",,", ","), S{});
    EXPECT_EQ(text::split("a,\u0301b", ","), (S{"a,\u0301b"})); // comma with a mark: no split
}
