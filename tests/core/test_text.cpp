/*
 * Checks the UTF-8 text helpers on input where bytes, code points and visible characters differ.
 * Splitting, counting and walking work on whole grapheme clusters, comparison treats composed and
 * decomposed forms alike, and case mapping may change the length. The tests are independent of
 * each other, and many literals spell out bytes or code points so that an editor cannot silently
 * change their form.
 */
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
    // FF cannot occur in UTF-8, and C3 opens a two-byte sequence that never gets its second byte.
    // Each yields its own U+FFFD.
    std::string bad = "a\xFF\xC3";
    EXPECT_FALSE(text::isValidUtf8(bad));
    EXPECT_EQ(text::characters(bad),
              (std::vector<std::string>{"a", "\xEF\xBF\xBD", "\xEF\xBF\xBD"}));
}

TEST(Text, EqualityIsCanonicalAndOrderIsByComposedScalars) {
    // The literals are broken before the c because it is a hexadecimal digit and would be read as
    // part of the escape.
    EXPECT_TRUE(text::equal("h\xE1\xBB\x8D"
                            "c",
                            "ho\xCC\xA3"
                            "c")); // học composed vs decomposed
    EXPECT_FALSE(text::equal("hoc", "học"));
    // Order follows code points, not a dictionary: Z is 5A and a is 61.
    EXPECT_LT(text::compare("Z", "a"), 0);
    // Compared as written, the plain o would sort before z; the mark has to be composed with it
    // first.
    EXPECT_GT(text::compare("ho\xCC\xA3"
                            "c",
                            "hz"),
              0); // ọ (U+1ECD) sorts after z
}

TEST(Text, CaseMappingIsFull) {
    EXPECT_EQ(text::toUpper("ß"), "SS");
    EXPECT_EQ(text::upperFirst("đức"), "Đức");
    // The first character gets its full uppercase form, SS, not the title case Ss.
    EXPECT_EQ(text::upperFirst("ßa"), "SSa");
    EXPECT_EQ(text::upperFirst("Học"), "Học");
    EXPECT_EQ(text::toLower("ĐẤT"), "đất");
}

TEST(Text, TrimKinds) {
    EXPECT_EQ(text::trim(" \t\n học \n"), "học");
    // The line feed stops the trimming at the end, so the space before it stays as well.
    EXPECT_EQ(text::trim(" \t học \n", text::Trim::SpacesAndTabs), "học \n");
    EXPECT_EQ(text::trim("\xE3\x80\x80x\xE3\x80\x80"), "x"); // ideographic spaces
    EXPECT_EQ(text::trim("   "), "");
}

TEST(Text, TrimSpacesAndTabsTakesEverySpaceSeparatorButNoLineBreak) {
    // Spaces and tabs: every space separator (general category Zs) and the tab. White space and
    // newlines: those and the line breaks. Characters that only look blank are never trimmed.
    struct Case {
        const char* name;
        const char* blank;
        bool spaceOrTab;
        bool whiteSpace;
    };
    const Case cases[] = {
        {"space", " ", true, true},
        {"tab", "\t", true, true},
        {"no-break space", "\u00A0", true, true},
        {"ogham space mark", "\u1680", true, true},
        {"en quad", "\u2000", true, true},
        {"en space", "\u2002", true, true},
        {"em space", "\u2003", true, true},
        {"figure space", "\u2007", true, true},
        {"thin space", "\u2009", true, true},
        {"hair space", "\u200A", true, true},
        {"narrow no-break space", "\u202F", true, true},
        {"medium mathematical space", "\u205F", true, true},
        {"ideographic space", "\u3000", true, true},
        {"line feed", "\n", false, true},
        {"carriage return", "\r", false, true},
        {"vertical tab", "\v", false, true},
        {"next line", "\u0085", false, true},
        {"line separator", "\u2028", false, true},
        {"paragraph separator", "\u2029", false, true},
        {"zero width space", "\u200B", false, false},
        {"zero width no-break space", "\uFEFF", false, false},
    };
    for (const Case& c : cases) {
        const std::string b = c.blank;
        // Two blanks in front and one behind show that trimming repeats and works at both ends.
        // Where a kind does not cover the blank, the padded text must come back unchanged.
        const std::string padded = b + b + "hóa" + b;
        EXPECT_EQ(text::trim(padded, text::Trim::SpacesAndTabs), c.spaceOrTab ? "hóa" : padded)
            << c.name;
        EXPECT_EQ(text::trim(padded, text::Trim::WhitespaceAndNewlines),
                  c.whiteSpace ? "hóa" : padded)
            << c.name;
    }
    EXPECT_EQ(text::trim("\u3000\u00A0\t \u2002", text::Trim::SpacesAndTabs), "");
    // A blank inside the text is kept.
    EXPECT_EQ(text::trim("a\u3000b", text::Trim::SpacesAndTabs), "a\u3000b");
}

TEST(Text, ForEachCharacterStopsOnRequestAndAllowsNestedTextCalls) {
    std::vector<std::u32string> seen;
    std::vector<std::size_t> nested;
    // The family is three emoji held together by zero width joiners and counts as one character.
    // Returning false on it ends the walk, so x is not visited.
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
    // Empty pieces vanish at the start, in the middle and at the end, but pieces are not trimmed:
    // "b " keeps its space.
    EXPECT_EQ(text::split(",a,,b ,", ","), (S{"a", "b "}));
    EXPECT_EQ(text::split("", ","), S{});
    EXPECT_EQ(text::split(",,", ","), S{});
    // The comma and the combining accent form one character, which is not equal to the separator.
    EXPECT_EQ(text::split("a,\u0301b", ","), (S{"a,\u0301b"})); // comma with a mark: no split
}
