/*
 * Builds the result types by hand, without a dictionary or service, and fixes how they behave on
 * their own. It covers how first readings join into one display string, when two results count as
 * equal, and when a reverse lookup counts as empty.
 */
#include "core/LookupResult.h"

#include <gtest/gtest.h>

using namespace vesko;

namespace {

// Makes one row per inner list. The character is the same filler throughout, since the expected
// strings come from the readings alone.
PhraseLookup withReadings(std::vector<std::vector<std::string>> lists) {
    PhraseLookup p;
    for (auto& l : lists)
        p.chars.push_back(CharReading{"字", std::move(l), std::nullopt});
    return p;
}

} // namespace

TEST(LookupResult, AmStringTakesFirstReadingsUpperFirstSkippingCharsWithout) {
    struct Case {
        std::vector<std::vector<std::string>> readings;
        std::string expected;
    };
    const Case cases[] = {
        {{{"thuộc"}, {}, {"sác", "số"}}, "Thuộc Sác"},
        {{{}, {"học"}, {}}, "Học"},
        {{{}, {}}, ""},
        {{}, ""},
        {{{"Sác"}}, "Sác"},            // already capital
        {{{"đông"}, {"y"}}, "Đông Y"}, // non-ASCII first letter
        {{{"ßa"}}, "SSa"},             // full mapping: one letter becomes two
        {{{"e\u0301t"}}, "E\u0301t"},  // decomposed first character keeps its mark
    };
    for (const Case& c : cases)
        EXPECT_EQ(withReadings(c.readings).amString(), c.expected);
}

TEST(LookupResult, EqualityIsMemberWiseWithCanonicalEquivalence) {
    CharReading composed{"字", {"t\u1EEB"}, std::string("ch\u1EEF")}; // từ, chữ
    CharReading decomposed{"字", {"tu\u031B\u0300"}, std::string("chu\u031B\u0303")};
    EXPECT_EQ(composed, decomposed);

    CharReading noGloss = composed;
    noGloss.gloss.reset();
    EXPECT_NE(composed, noGloss);

    // Order is part of equality, because the first reading is the one amString shows.
    CharReading reordered{"字", {"a", "b"}, std::nullopt};
    CharReading ordered{"字", {"b", "a"}, std::nullopt};
    EXPECT_NE(reordered, ordered);

    PhraseLookup a{"字", {composed}, std::string("nghĩa"), std::string("字")};
    PhraseLookup b{"字", {decomposed}, std::string("nghi\u0303a"), std::string("字")};
    EXPECT_EQ(a, b);
    b.matchedSubphrase.reset();
    EXPECT_NE(a, b);

    ReverseLookup r1{"tu", {{"tu", {composed}}}};
    ReverseLookup r2{"tu", {{"tu", {decomposed}}}};
    EXPECT_EQ(r1, r2);
    // Even a syllable without candidates makes the lookups differ, although it adds no match.
    r2.syllables.push_back({"tu", {}});
    EXPECT_NE(r1, r2);
}

TEST(LookupResult, HasNoMatchUnlessSomeSyllableHasACandidate) {
    EXPECT_TRUE(ReverseLookup{}.hasNoMatch());
    ReverseLookup none{"xyz abc", {{"xyz", {}}, {"abc", {}}}};
    EXPECT_TRUE(none.hasNoMatch());
    // A candidate under the second syllable is enough; the first one stays without any.
    ReverseLookup one = none;
    one.syllables[1].candidates.push_back(CharReading{"字", {"abc"}, std::nullopt});
    EXPECT_FALSE(one.hasNoMatch());
}
