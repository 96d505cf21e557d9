/*
 * Checks LookupService in both directions, from characters to readings and from syllables to
 * candidate characters, together with the saved readings that replace dictionary ones. One fixture
 * uses the real dictionary and pins known results; the other builds tiny dictionaries from rows,
 * so that single ordering rules can be seen in isolation. Both keep their override store in a
 * temporary folder and share their stores with the service, so a test can read or change a store
 * directly and compare that with what the service returns.
 */
#include "Fixtures.h"
#include "core/LookupService.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vesko;
using vesko::fixtures::DictRows;
using vesko::fixtures::makeDict;
using vesko::fixtures::TempDir;
using Strings = std::vector<std::string>;

namespace {

// Reduces the candidates to their characters in ranked order, so an expected ranking can be
// written as a plain list.
Strings charsOf(const ReverseSyllable& s) {
    Strings out;
    for (const CharReading& c : s.candidates)
        out.push_back(c.character);
    return out;
}

} // namespace

class LookupServiceReal : public ::testing::Test {
protected:
    // Declaration order matters: the override store needs dir for its path, and service needs both
    // stores. Destruction runs in reverse, so the service and the stores go before the folder
    // object.
    TempDir dir;
    std::shared_ptr<DictionaryStore> dict =
        std::make_shared<DictionaryStore>(fixtures::realDictPath());
    std::shared_ptr<OverrideStore> overrides =
        std::make_shared<OverrideStore>(dir.file("overrides.sqlite"));
    LookupService service{dict, overrides};
};

TEST_F(LookupServiceReal, OneCharacterGivesPreferredMedicalReadingAndMeaning) {
    PhraseLookup so = service.analyze({"數"});
    EXPECT_EQ(so.phrase, "數");
    ASSERT_EQ(so.chars.size(), 1u);
    // The dictionary lists số, sổ, sác, xúc. analyze moves the preferred medical reading sác to
    // the front and leaves the others in their order.
    EXPECT_EQ(so.chars[0].readings, (Strings{"sác", "số", "sổ", "xúc"}));
    EXPECT_EQ(so.chars[0].gloss, dict->charGloss("數"));
    EXPECT_EQ(so.amString(), "Sác");
    EXPECT_EQ(so.matchedSubphrase, "數");
    EXPECT_TRUE(so.nghia);

    PhraseLookup hoc = service.analyze({"學"});
    ASSERT_TRUE(hoc.nghia);
    EXPECT_EQ(hoc.nghia, dict->charMeaning("學"));
    // For a single character with a meaning, the matched part is the whole phrase.
    EXPECT_EQ(hoc.matchedSubphrase, hoc.phrase);
}

TEST_F(LookupServiceReal, PhraseGivesOneRowPerCharacterAndNoMeaning) {
    PhraseLookup p = service.analyze({"數", "學"});
    EXPECT_EQ(p.phrase, "數學");
    ASSERT_EQ(p.chars.size(), 2u);
    EXPECT_EQ(p.chars[0].character, "數");
    EXPECT_EQ(p.chars[1].character, "學");
    EXPECT_FALSE(p.nghia);
    EXPECT_FALSE(p.matchedSubphrase);
    EXPECT_EQ(p.amString(), "Sác Học");

    PhraseLookup empty = service.analyze({});
    EXPECT_EQ(empty, (PhraseLookup{"", {}, std::nullopt, std::nullopt}));
}

TEST_F(LookupServiceReal, ReverseRanksThanhByFrequency) {
    ReverseLookup r = service.reverse({"thanh"});
    EXPECT_EQ(r.query, "thanh");
    ASSERT_EQ(r.syllables.size(), 1u);
    Strings top = charsOf(r.syllables[0]);
    ASSERT_EQ(top.size(), 10u);
    // 聲 and 声 share one count; the gloss of 声 marks it as a variant, which lowers its score.
    EXPECT_EQ(Strings(top.begin(), top.begin() + 4), (Strings{"聲", "声", "清", "青"}));
    // Equal counts are allowed, as with 聲 and 声, so this checks only that frequency never rises
    // down the list.
    for (std::size_t i = 1; i < top.size(); ++i)
        EXPECT_GE(dict->corpusFreq(top[i - 1]), dict->corpusFreq(top[i])) << i;
    EXPECT_FALSE(r.hasNoMatch());
    // Candidates carry their dictionary readings and gloss.
    for (const CharReading& c : r.syllables[0].candidates) {
        EXPECT_EQ(c.readings, dict->lookupChar(c.character));
        EXPECT_EQ(c.gloss, dict->charGloss(c.character));
    }

    // This count and the ten candidates for thanh come from the contents of the real dictionary,
    // so changing its data can change them.
    EXPECT_EQ(service.reverse({"tư"}).syllables[0].candidates.size(), 56u);
    EXPECT_TRUE(service.reverse({"qwxz"}).hasNoMatch());
}

TEST_F(LookupServiceReal, ReverseFindsEitherTonePlacementAndKeepsTheSyllableAsTyped) {
    ReverseLookup typed = service.reverse({"Hòa", "thủy", "hóa"});
    ReverseLookup stored = service.reverse({"hoà", "thuỷ", "hoá"});
    ASSERT_EQ(typed.syllables.size(), 3u);
    EXPECT_EQ(typed.query, "Hòa thủy hóa");
    const char* shown[] = {"Hòa", "thủy", "hóa"};
    const char* expected[] = {"和", "水", "化"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(typed.syllables[i].am, shown[i]);
        // The typed forms put the tone mark on another vowel than the stored ones (hòa and hoà),
        // and one also has a capital. Both spellings must find the same candidates, while am keeps
        // the typed form.
        EXPECT_EQ(typed.syllables[i].candidates, stored.syllables[i].candidates) << shown[i];
        Strings found = charsOf(typed.syllables[i]);
        EXPECT_EQ(found.size(), 5u) << shown[i];
        EXPECT_NE(std::find(found.begin(), found.end(), expected[i]), found.end()) << shown[i];
    }
}

TEST_F(LookupServiceReal, SavedReadingsReplaceTheDictionaryUntilCleared) {
    // The text is split at commas, each part is trimmed and empty parts are dropped, which leaves
    // số and thuộc.
    service.setReading(" số ,thuộc,, ", "數");
    EXPECT_EQ(service.analyze({"數"}).chars[0].readings, (Strings{"số", "thuộc"}));
    EXPECT_EQ(service.analyze({"數"}).chars[0].gloss, dict->charGloss("數"));
    // Reverse candidates never take overrides.
    ReverseLookup so = service.reverse({"số"});
    const auto& candidates = so.syllables[0].candidates;
    auto it = std::find_if(candidates.begin(), candidates.end(),
                           [](const CharReading& c) { return c.character == "數"; });
    // Fatal, since the next check dereferences the iterator.
    ASSERT_NE(it, candidates.end());
    // This is plain dictionary order: reverse candidates skip the medical reordering as well as
    // the override.
    EXPECT_EQ(it->readings, (Strings{"số", "sổ", "sác", "xúc"}));

    // No reading is left after trimming, so the save removes the override and the dictionary order
    // with sác first returns.
    service.setReading(" , ,\t,\u3000,", "數");
    EXPECT_FALSE(overrides->readings("數"));
    EXPECT_EQ(service.analyze({"數"}).chars[0].readings, (Strings{"sác", "số", "sổ", "xúc"}));
}

class LookupServiceFixture : public ::testing::Test {
protected:
    TempDir dir;

    // Each call writes a new dictionary file, so a test can build several. The override file name
    // stays the same, so a second call with overrides would open the readings saved earlier. dict
    // and overrides point to the stores used by the latest service; without withOverrides,
    // overrides keeps its previous value, null at first.
    LookupService make(const DictRows& rows, bool withOverrides = true) {
        std::string name = "dict" + std::to_string(made++) + ".sqlite";
        dict = std::make_shared<DictionaryStore>(makeDict(dir, rows, name));
        if (withOverrides) overrides = std::make_shared<OverrideStore>(dir.file("o.sqlite"));
        return LookupService(dict, overrides);
    }

    int made = 0;
    std::shared_ptr<DictionaryStore> dict;
    std::shared_ptr<OverrideStore> overrides;
};

TEST_F(LookupServiceFixture, MedicalReadingMovesToTheFrontOnlyWhenPresentAndLater) {
    DictRows rows;
    // Row order is reading order. 甲 also has sác, which shows that a reading is moved only for
    // characters that prefer it, not wherever it occurs.
    rows.hanViet = {{"數", "số"},   {"數", "Sác"}, {"數", "sổ"},     {"屬", "chúc"},
                    {"屬", "thục"}, {"差", "sái"}, {"差", "sai"},    {"惡", "ác"},
                    {"惡", "ô"},    {"惡", "ố"},   {"\uF969", "số"}, {"\uF969", "sác"},
                    {"甲", "giáp"}, {"甲", "sác"}};
    rows.kadrel = {{"屬", "thuộc về", "nghĩa"}};
    LookupService service = make(rows);

    struct Case {
        std::string ch;
        Strings expected;
    };
    const Case cases[] = {
        {"數", {"Sác", "số", "sổ"}}, // moved, keeps its capital
        {"屬", {"chúc", "thục"}},    // preferred reading absent: unchanged
        {"差", {"sái", "sai"}},      // already first
        {"惡", {"ố", "ác", "ô"}},    {"\uF969", {"sác", "số"}}, // canonically 數
        {"甲", {"giáp", "sác"}},                                // not in the table
    };
    for (const Case& c : cases) {
        PhraseLookup p = service.analyze({c.ch});
        ASSERT_EQ(p.chars.size(), 1u);
        EXPECT_EQ(p.chars[0].readings, c.expected) << c.ch;
    }
}

TEST_F(LookupServiceFixture, OverridesShowAsStoredAndMissingCharactersKeepTheirPlace) {
    DictRows rows;
    rows.hanViet = {{"數", "số"}, {"數", "sác"}, {"甲", "giáp"}};
    // The second column becomes the gloss of the character row and the third becomes nghia, which
    // is filled only for a single character.
    rows.kadrel = {{"數", "đếm", "nghĩa đầy đủ"}, {"甲", "áo giáp", "nghĩa giáp"}};
    LookupService service = make(rows);
    overrides->setReadings({"số", "sổ"}, "數");

    PhraseLookup one = service.analyze({"數"});
    EXPECT_EQ(one, (PhraseLookup{"數", {{"數", {"số", "sổ"}, "đếm"}}, "nghĩa đầy đủ", "數"}));

    // 無 has no dictionary row but still gets an empty entry, so chars lines up with the phrase,
    // and the repeated 甲 is not merged. amString then skips the empty entry.
    PhraseLookup many = service.analyze({"甲", "無", "甲"});
    EXPECT_EQ(many, (PhraseLookup{"甲無甲",
                                  {{"甲", {"giáp"}, "áo giáp"},
                                   {"無", {}, std::nullopt},
                                   {"甲", {"giáp"}, "áo giáp"}},
                                  std::nullopt,
                                  std::nullopt}));
    EXPECT_EQ(many.amString(), "Giáp Giáp");
}

TEST_F(LookupServiceFixture, ReverseSortsByFrequencyThenScoreThenDictionaryOrder) {
    DictRows rows;
    // Reading "x": 甲 乙 數 数 丙 丁 in row order.
    rows.hanViet = {{"甲", "x"}, {"乙", "x"}, {"數", "x"}, {"数", "X"},
                    {"丙", "x"}, {"丁", "x"}, {"丙", "y"}};
    rows.kadrel = {{"乙", "bệnh", std::nullopt}, {"丁", "lối viết khác", std::nullopt}};
    // 丙 is not listed and counts 0; 甲 outranks the medical 數 by count.
    rows.freq = {{"甲", 20}, {"乙", 5}, {"數", 5}, {"数", 5}, {"丁", 0}};
    LookupService service = make(rows, false);

    ReverseLookup r = service.reverse({"x", "nothing", "x"});
    EXPECT_EQ(r.query, "x nothing x");
    ASSERT_EQ(r.syllables.size(), 3u);
    // Count 5: 數 (10) > 数 (9) > 乙 (1); count 0: 丙 (0) before 丁 (-1).
    EXPECT_EQ(charsOf(r.syllables[0]), (Strings{"甲", "數", "数", "乙", "丙", "丁"}));
    // A candidate carries its full reading list, not just the reading that was searched: 丙 also
    // has y.
    EXPECT_EQ(r.syllables[0].candidates[4], (CharReading{"丙", {"x", "y"}, std::nullopt}));
    // A syllable without matches keeps its place, so syllables can be paired with the input by
    // index.
    EXPECT_EQ(r.syllables[1], (ReverseSyllable{"nothing", {}}));
    EXPECT_EQ(r.syllables[2], r.syllables[0]);
    EXPECT_FALSE(r.hasNoMatch());

    // The syllable is kept as it was passed; equal keys keep the dictionary's order.
    DictRows ties;
    // With no frequency rows and no glosses, all three tie at count 0 and score 0, leaving row
    // order to decide.
    ties.hanViet = {{"丁", "z"}, {"甲", "z"}, {"乙", "z"}};
    LookupService tied = make(ties, false);
    // Blanks and case are ignored for the search only; the result still shows the syllable as
    // passed.
    ReverseLookup t = tied.reverse({" Z "});
    EXPECT_EQ(t.syllables[0].am, " Z ");
    EXPECT_EQ(charsOf(t.syllables[0]), (Strings{"丁", "甲", "乙"}));
    EXPECT_TRUE(tied.reverse({}).hasNoMatch());
    EXPECT_EQ(tied.reverse({}).query, "");
}

TEST_F(LookupServiceFixture, SetReadingWithoutOverrideStoreDoesNothing) {
    DictRows rows;
    rows.hanViet = {{"甲", "giáp"}};
    LookupService service = make(rows, false);
    // With no store to write to, the call must return quietly and leave the dictionary reading in
    // force.
    service.setReading("khác", "甲");
    EXPECT_EQ(service.analyze({"甲"}).chars[0].readings, (Strings{"giáp"}));
}
