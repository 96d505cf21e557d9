/*
 * Checks what the reverse-lookup popup's model derives from a lookup result: the heading, the
 * joined best characters, the spine, the copy mark and the no-match message. The helpers build
 * lookup results by hand, and each test gives them to a new model and reads its properties back.
 * The language object is shared by the whole file, and the last test switches it and leaves it on
 * vi.
 */
#include "popup/ReversePopupModel.h"

#include "platform/fake/FakeUserDefaults.h"
#include "ui/Localization.h"

#include <gtest/gtest.h>

using vesko::CharReading;
using vesko::ReverseLookup;
using vesko::ReversePopupModel;
using vesko::ReverseSyllable;

namespace {

// The cards' language, over defaults of the test's own.
vesko::FakeUserDefaults defaults;
vesko::Localization language{defaults};

// One candidate per character, in the order given; the tests below expect the first to be the
// best. The "x" and the nullopt are filler that no expectation here looks at.
ReverseSyllable syllable(std::string am, std::vector<std::string> chars) {
    ReverseSyllable s{std::move(am), {}};
    for (auto& c : chars)
        s.candidates.push_back(CharReading{std::move(c), {"x"}, std::nullopt});
    return s;
}

ReverseLookup lookup(std::vector<ReverseSyllable> syllables) {
    ReverseLookup r;
    // The query has to be joined before the syllables are moved out below. A space is added only
    // once the query holds text, so "" and "ma" give "ma" here, while the heading expected for
    // them is " Ma".
    for (const auto& s : syllables)
        r.query += (r.query.empty() ? "" : " ") + s.am;
    r.syllables = std::move(syllables);
    return r;
}

} // namespace

TEST(ReversePopupModel, QueryDisplayAndTopHan) {
    struct Case {
        const char* name;
        ReverseLookup result;
        const char* queryDisplay;
        const char* topHan;
        bool noMatch;
    };
    // The top characters are the first candidate of each syllable that has one, so 何河 and 內 give
    // 何內. One matching syllable is enough for a match. The ß case shows that capitalising may
    // lengthen the text.
    const std::vector<Case> cases{
        {"no candidates", lookup({syllable("ha", {}), syllable("noi", {})}), "Ha Noi", "", true},
        {"only the second matches", lookup({syllable("xyz", {}), syllable("thanh", {"聲", "清"})}),
         "Xyz Thanh", "聲", false},
        {"both match", lookup({syllable("hà", {"何", "河"}), syllable("nội", {"內"})}), "Hà Nội",
         "何內", false},
        {"full upper-casing of the first character",
         lookup({syllable("đi", {}), syllable("ß", {})}), "Đi SS", "", true},
        {"an empty syllable stays empty", lookup({syllable("", {}), syllable("ma", {"麻"})}), " Ma",
         "麻", false},
        {"no syllables", lookup({}), "", "", true},
    };
    for (const Case& c : cases) {
        ReversePopupModel vm(language, c.result, {}, true);
        EXPECT_EQ(vm.queryDisplay(), QString::fromUtf8(c.queryDisplay)) << c.name;
        EXPECT_EQ(vm.topHan(), QString::fromUtf8(c.topHan)) << c.name;
        EXPECT_EQ(vm.hasNoMatch(), c.noMatch) << c.name;
    }
}

TEST(ReversePopupModel, SpineShowsBestCandidateOrTheSyllable) {
    ReversePopupModel vm(language, lookup({syllable("xyz", {}), syllable("thanh", {"聲", "清"})}),
                         {}, true);
    const QVariantList spine = vm.spine();
    ASSERT_EQ(spine.size(), 2);
    EXPECT_EQ(spine[0].toMap().value("text").toString(), QStringLiteral("Xyz"));
    EXPECT_FALSE(spine[0].toMap().value("isHan").toBool());
    EXPECT_EQ(spine[1].toMap().value("text").toString(), QStringLiteral("聲"));
    EXPECT_TRUE(spine[1].toMap().value("isHan").toBool());
}

TEST(ReversePopupModel, CopyMarksTheCharacterByCanonicalEquivalence) {
    std::vector<QString> copied;
    ReversePopupModel::Handlers h;
    h.onCopyChar = [&copied](const QString& c) { copied.push_back(c); };
    // "e" + combining acute and the precomposed "é" are the same character.
    ReversePopupModel vm(language, lookup({syllable("a", {"e\u0301", "清"}), syllable("b", {"é"})}),
                         h, true);
    EXPECT_TRUE(vm.copied().isEmpty());

    vm.copyChar(QStringLiteral("e\u0301"));
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0], QStringLiteral("e\u0301")); // copied as shown, not normalised
    const QVariantList sections = vm.sections();
    // Reads a row's key by section and candidate index from the list taken after the first copy.
    const auto key = [&](int s, int c) {
        return sections[s].toMap().value("candidates").toList()[c].toMap().value("key").toString();
    };
    // One mark equals the keys of two rows, so a key stands for the character and not for its
    // position.
    EXPECT_EQ(vm.copied(), key(0, 0));
    EXPECT_EQ(vm.copied(), key(1, 0)); // the same character in the other section is marked too
    EXPECT_NE(vm.copied(), key(0, 1));

    vm.copyChar(QStringLiteral("清")); // the mark moves
    EXPECT_EQ(vm.copied(), key(0, 1));
    vm.copyChar(QStringLiteral("清")); // the same row again copies again
    EXPECT_EQ(copied.size(), 3u);
}

TEST(ReversePopupModel, NoMatchMessageNamesTheQuery) {
    // The model is built once, before the switches, so its texts have to follow the language as it
    // is when they are read.
    ReversePopupModel vm(language, lookup({syllable("xyz", {})}), {}, true);
    language.setLang(vesko::AppLanguage::en);
    EXPECT_EQ(vm.texts().value("noMatch").toString(),
              QStringLiteral("No Hán character found for the reading “Xyz”."));
    language.setLang(vesko::AppLanguage::zh);
    EXPECT_EQ(vm.texts().value("noMatch").toString(),
              QStringLiteral("找不到讀音「Xyz」對應的漢字。"));
    language.setLang(vesko::AppLanguage::vi);
    EXPECT_EQ(vm.texts().value("noMatch").toString(),
              QStringLiteral("Không tìm thấy chữ Hán cho âm “Xyz”."));
}
