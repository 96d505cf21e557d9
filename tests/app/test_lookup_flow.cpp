// The road from a press of the hot key to the panel, on the fake platform: the selection read by
// the real reader from a scripted front application, a small dictionary, a study store in a
// temporary folder, and a panel and a web service that only record what they were given.

#include "../core/Fixtures.h"

#include "app/LookupFlow.h"
#include "app/LookupPanel.h"
#include "app/SelectionReader.h"
#include "core/DictionaryStore.h"
#include "core/HanTextParser.h"
#include "core/LookupService.h"
#include "core/OverrideStore.h"
#include "core/Sqlite.h"
#include "platform/fake/FakePlatform.h"
#include "study/StudyStore.h"
#include "ui/Localization.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesko {
namespace {

using namespace std::chrono_literals;

class RecordingPanel final : public LookupPanel {
public:
    struct Shown {
        PhraseLookup result;
        PopupController::SaveReading onSaveReading;
        PopupModel::TranslateHandler onTranslate;
        std::function<void()> onAddToStudy;
        std::function<bool()> current;
    };
    void show(const PhraseLookup& result, PopupController::SaveReading onSaveReading,
              PopupModel::TranslateHandler onTranslate, std::function<void()> onAddToStudy,
              std::function<bool()> current) override {
        shown.push_back({result, std::move(onSaveReading), std::move(onTranslate),
                         std::move(onAddToStudy), std::move(current)});
        ++panels;
    }
    void showReverse(const ReverseLookup& result) override {
        reversed.push_back(result);
        ++panels;
    }

    std::vector<Shown> shown;
    std::vector<ReverseLookup> reversed;
    int panels = 0;
};

class RecordingReporting final : public LookupReporting {
public:
    void feature(const QString& name) override { features.push_back(name.toStdString()); }
    void lookupStatistic(const QString& zh) override { statistics.push_back(zh.toStdString()); }

    std::vector<std::string> features;
    std::vector<std::string> statistics;
};

using Strings = std::vector<std::string>;

// 學 has a reading and a full meaning; 生 a reading and a gloss but no meaning; 麻 and 媽 are
// read "ma"; 𠀀 is in no table.
fixtures::DictRows dictionaryRows() {
    fixtures::DictRows rows;
    rows.hanViet = {{"學", "học"}, {"生", "sinh"}, {"麻", "ma"}, {"媽", "ma"}};
    rows.kadrel = {{"學", "học", "Học tập; bắt chước."}, {"生", "sống", std::nullopt}};
    rows.freq = {{"媽", 90}, {"麻", 40}};
    return rows;
}

struct FlowDesk {
    fixtures::TempDir dir;
    FakePlatform platform;
    SelectionReader reader{platform.primarySelection(), platform.clipboard(), platform.keys(),
                           platform.modifiers(), platform.runLoop()};
    FakeUserDefaults languageDefaults;
    Localization localization{languageDefaults};
    RecordingPanel panel;
    RecordingReporting reporting;
    std::vector<QString> translated;
    LookupService lookup{std::make_shared<DictionaryStore>(makeDict(dir, dictionaryRows())),
                         std::make_shared<OverrideStore>(dir.file("overrides.sqlite"))};
    std::unique_ptr<StudyStore> study = std::make_unique<StudyStore>(dir.file("study.sqlite"));
    int cardsAdded = 0;
    LookupFlow flow{panel,
                    reader,
                    platform.trust(),
                    localization,
                    reporting,
                    [this](const QString& zh, TMService::Completion done) {
                        translated.push_back(zh);
                        done(TMService::Result::queued());
                    }};

    FlowDesk() {
        flow.setLookupService(&lookup);
        flow.setStudyStore(study.get());
        flow.onCardAdded = [this] { ++cardsAdded; };
        platform.clipboard().setText(QStringLiteral("the user's clipboard"));
    }

    void press(std::optional<QString> selected) {
        platform.frontApplicationSelects(std::move(selected));
        flow.handleHotkey();
    }

    // Turns the event loop until the panel is given something (at most 1,000 turns); gives the
    // turns that took.
    int turnsUntilShown() {
        const int before = panel.panels;
        int turns = 0;
        while (panel.panels == before && turns < 1000) {
            QCoreApplication::processEvents();
            ++turns;
        }
        return turns;
    }
    // Turns the event loop until nothing is left under way.
    static void settle() {
        for (int i = 0; i < 100; ++i)
            QCoreApplication::processEvents();
    }

    std::int64_t history(const std::string& key) const {
        std::string error;
        auto db = sql::Connection::open(dir.file("study.sqlite"), sql::OpenMode::ReadOnly, error);
        if (!db) return -1;
        sql::Statement st(*db, "SELECT n FROM lookup_history WHERE key = ?");
        st.bind(1, std::string_view(key));
        return st.step() ? st.int64(0) : 0;
    }
    std::string lastMessage() const {
        if (panel.shown.empty() || !panel.shown.back().result.chars.empty()) return {};
        return panel.shown.back().result.phrase;
    }
};

const std::string kUnreadable = "Không đọc được vùng chọn. Thử lại.";
const std::string kNoHan = "Không có chữ Hán trong vùng chọn.";

TEST(LookupFlow, EachSelectionGivesItsPanelAndOnlyARichLookupIsRecorded) {
    QString longLatin;
    while (longLatin.size() <= 1100)
        longLatin += QStringLiteral("ma ");
    struct Case {
        std::string name;
        bool trusted;
        std::optional<QString> selected; // none: the front application copies nothing
        std::string message;             // the panel's message, when one is expected
        std::string phrase;              // the forward lookup shown, when one is expected
        std::string reverse;             // the reverse lookup's query, when one is expected
        Strings features;
        Strings statistics;
    };
    const std::vector<Case> cases{
        {"no input access", false, QStringLiteral("學"), "", "", "", {}, {}},
        {"nothing copied", true, std::nullopt, kUnreadable, "", "", {}, {}},
        {"empty text copied", true, QString(), kUnreadable, "", "", {}, {}},
        {"a digit", true, QStringLiteral("12"), kNoHan, "", "", {}, {}},
        {"only spaces", true, QStringLiteral("   "), kNoHan, "", "", {}, {}},
        {"61 syllables", true, QStringLiteral("ma ").repeated(61), kNoHan, "", "", {}, {}},
        {"one rich character", true, QStringLiteral("學"), "", "學", "", {"lookup"}, {"學"}},
        {"amid other text", true, QStringLiteral("(xem 學\n)"), "", "學", "", {"lookup"}, {"學"}},
        {"a phrase", true, QStringLiteral("學生"), "", "學生", "", {}, {}},
        {"reading without meaning", true, QStringLiteral("生"), "", "生", "", {}, {}},
        {"unknown character", true, QStringLiteral("𠀀"), "", "𠀀", "", {}, {}},
        {"a syllable", true, QStringLiteral("Ma"), "", "", "ma", {"reverse"}, {}},
        {"Hán after the first 1,024 units",
         true,
         longLatin + QStringLiteral("學"),
         "",
         "學",
         "",
         {"lookup"},
         {"學"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowDesk desk;
        desk.platform.trust().trusted = c.trusted;
        desk.press(c.selected);

        if (!c.trusted) {
            ASSERT_EQ(desk.panel.shown.size(), 1u);
            EXPECT_TRUE(QString::fromStdString(desk.lastMessage())
                            .startsWith(QStringLiteral("Chưa đọc được vùng chọn")));
            EXPECT_EQ(desk.platform.keys().copyChords, 0); // the selection is not touched
        }
        if (!c.message.empty()) {
            EXPECT_EQ(desk.lastMessage(), c.message);
        }
        if (!c.phrase.empty()) {
            ASSERT_EQ(desk.panel.shown.size(), 1u);
            EXPECT_EQ(desk.panel.shown.back().result.phrase, c.phrase);
        }
        if (!c.reverse.empty()) {
            ASSERT_EQ(desk.panel.reversed.size(), 1u);
            EXPECT_EQ(desk.panel.reversed.back().query, c.reverse);
            ASSERT_EQ(desk.panel.reversed.back().syllables.size(), 1u);
            EXPECT_EQ(desk.panel.reversed.back().syllables[0].candidates.size(), 2u);
        }
        EXPECT_EQ(desk.panel.panels, 1);
        EXPECT_EQ(desk.reporting.features, c.features);
        EXPECT_EQ(desk.reporting.statistics, c.statistics);
        EXPECT_EQ(desk.history("學"), c.statistics.empty() ? 0 : 1);
        EXPECT_EQ(desk.history("學生"), 0);
        // Whatever was read, the user's clipboard is as it was.
        EXPECT_EQ(desk.platform.clipboard().text(), QStringLiteral("the user's clipboard"));
    }
}

TEST(LookupFlow, MessagesAreInTheLanguageInForceAndOfferNoAction) {
    struct Case {
        bool trusted;
        std::optional<QString> selected;
        std::string vi, zh, en;
    };
    const std::vector<Case> cases{
        {false, QStringLiteral("學"),
         "Chưa đọc được vùng chọn: cần phiên X11 (hoặc XWayland) cho phép nhập phím giả lập. Đăng "
         "nhập phiên X11 hoặc chạy Vesko qua XWayland, rồi mở lại app.",
         "無法讀取選取範圍：需要允許模擬輸入的 X11 工作階段（或 XWayland）。請登入 X11 工作階段或"
         "透過 XWayland 執行 Vesko，然後重新開啟 app。",
         "Can't read the selection: it needs an X11 session (or XWayland) that allows synthetic "
         "input. Log in to an X11 session or run Vesko under XWayland, then reopen the app."},
        {true, std::nullopt, kUnreadable, "無法讀取選取範圍，請再試一次。",
         "Couldn't read the selection. Try again."},
        {true, QStringLiteral("3 con mèo"), kNoHan, "選取範圍中沒有漢字。",
         "No Hán characters in the selection."},
    };
    for (const Case& c : cases) {
        for (auto [language, expected] :
             {std::pair{AppLanguage::vi, c.vi}, std::pair{AppLanguage::zh, c.zh},
              std::pair{AppLanguage::en, c.en}}) {
            FlowDesk desk;
            desk.localization.setLang(language);
            desk.platform.trust().trusted = c.trusted;
            desk.press(c.selected);
            ASSERT_EQ(desk.panel.shown.size(), 1u) << expected;
            const auto& shown = desk.panel.shown.back();
            EXPECT_EQ(shown.result.phrase, expected);
            EXPECT_TRUE(shown.result.chars.empty());
            EXPECT_FALSE(shown.onTranslate);
            EXPECT_FALSE(shown.onAddToStudy);
            ASSERT_TRUE(shown.onSaveReading);
            shown.onSaveReading(QStringLiteral("學"), QStringLiteral("hoc"));
            EXPECT_EQ(desk.panel.panels, 1) << "saving a reading on a message does nothing";
        }
    }
}

TEST(LookupFlow, WithoutALookupServiceTheHotKeyDoesNothing) {
    FlowDesk desk;
    desk.flow.setLookupService(nullptr);
    desk.press(QStringLiteral("學"));
    EXPECT_EQ(desk.panel.panels, 0);
    EXPECT_EQ(desk.platform.keys().copyChords, 0);
}

TEST(LookupFlow, APressDuringARunningReadIsDropped) {
    FlowDesk desk;
    desk.platform.frontApplicationSelects(QStringLiteral("學"), 100ms);
    // The user presses again while the reader turns the event loop waiting for the copy.
    int nestedPresses = 0;
    desk.platform.runLoop().schedule(50ms, [&] {
        ++nestedPresses;
        desk.flow.handleHotkey();
    });
    desk.flow.handleHotkey();
    EXPECT_EQ(nestedPresses, 1);
    EXPECT_EQ(desk.platform.keys().copyChords, 1);
    ASSERT_EQ(desk.panel.panels, 1);
    EXPECT_EQ(desk.panel.shown.back().result.phrase, "學");

    // Once the read is over the next press acts again.
    desk.press(QStringLiteral("學生"));
    EXPECT_EQ(desk.platform.keys().copyChords, 2);
    ASSERT_EQ(desk.panel.panels, 2);
    EXPECT_EQ(desk.panel.shown.back().result.phrase, "學生");
}

TEST(LookupFlow, AHugeSelectionIsLookedUpUpToTheBound) {
    // 100,000 characters of Hán text: the panel gets the first 1,024 of them.
    QString huge;
    for (int i = 0; i < 100000; ++i)
        huge += QChar(0x4E00 + (i % 500));
    FlowDesk desk;
    desk.press(huge);
    desk.turnsUntilShown();
    ASSERT_EQ(desk.panel.shown.size(), 1u);
    const PhraseLookup& result = desk.panel.shown.back().result;
    ASSERT_EQ(result.chars.size(), LookupFlow::maxLookupCharacters);
    EXPECT_EQ(QString::fromStdString(result.phrase), huge.left(1024));

    // 100,000 characters with one Hán character at the very end: it is found.
    FlowDesk other;
    other.press(QStringLiteral("a").repeated(99999) + QStringLiteral("學"));
    ASSERT_EQ(other.panel.shown.size(), 1u);
    EXPECT_EQ(other.panel.shown.back().result.phrase, "學");
    EXPECT_EQ(other.reporting.statistics, Strings{"學"});
}

// 389 characters: the known ones, one in no table, and others the dictionary lacks, with an own
// reading for a character that comes in the first slice and in the last.
QString longSelection() {
    QString text = QStringLiteral("學生麻媽𠀀");
    for (int i = 0; i < 379; ++i)
        text += QChar(0x4E00 + i * 3);
    return text + QStringLiteral("學生麻媽學");
}

TEST(LookupFlow, ALongSelectionIsReadOverSeveralTurnsAsOneLookup) {
    FlowDesk desk;
    desk.lookup.setReading("hạc", "學");
    const QString text = longSelection();
    const Strings chars =
        HanTextParser::hanCharacters(text.toStdString(), LookupFlow::maxLookupCharacters);
    ASSERT_EQ(chars.size(), 389u);

    desk.press(text);
    EXPECT_EQ(desk.panel.panels, 0) << "the press reads no slice itself";
    EXPECT_GE(desk.turnsUntilShown(), 3);
    ASSERT_EQ(desk.panel.shown.size(), 1u);
    const PhraseLookup& result = desk.panel.shown[0].result;
    EXPECT_EQ(result, desk.lookup.analyze(chars));
    ASSERT_EQ(result.chars.size(), 389u);
    EXPECT_EQ(result.chars.front().readings, Strings{"hạc"});
    EXPECT_EQ(result.chars.back().readings, Strings{"hạc"});
    EXPECT_EQ(result.chars[2].readings, Strings{"ma"});
    EXPECT_TRUE(result.chars[4].readings.empty());
    EXPECT_FALSE(result.nghia);
    // As any lookup of several characters: no meaning, so not recorded.
    EXPECT_TRUE(desk.reporting.statistics.empty());
    EXPECT_EQ(desk.history(result.phrase), 0);
    ASSERT_TRUE(desk.panel.shown[0].current);
    EXPECT_TRUE(desk.panel.shown[0].current());
    ASSERT_TRUE(desk.panel.shown[0].onAddToStudy);

    // Saving a reading reads the long lookup again, over turns as well.
    desk.panel.shown[0].onSaveReading(QStringLiteral("生"), QStringLiteral("sanh"));
    EXPECT_EQ(desk.panel.panels, 1);
    EXPECT_GE(desk.turnsUntilShown(), 3);
    ASSERT_EQ(desk.panel.shown.size(), 2u);
    EXPECT_EQ(desk.panel.shown[1].result, desk.lookup.analyze(chars));
    EXPECT_EQ(desk.panel.shown[1].result.chars.back().readings, Strings{"hạc"});
    EXPECT_EQ(desk.panel.shown[1].result.chars[1].readings, Strings{"sanh"});
    // The card of the first is left behind.
    EXPECT_FALSE(desk.panel.shown[0].current());
    EXPECT_TRUE(desk.panel.shown[1].current());
}

TEST(LookupFlow, ALaterPressSupersedesALongLookupBeingRead) {
    const QString other = QStringLiteral("數") + longSelection();
    struct Case {
        std::string name;
        std::optional<QString> later;
        std::string phrase;  // the forward lookup shown, if one is
        std::string reverse; // the reverse lookup's query, if one is
        std::string message; // the message shown, if one is
    };
    const std::vector<Case> cases{
        {"a short selection", QStringLiteral("學"), "學", "", ""},
        {"a syllable", QStringLiteral("ma"), "", "ma", ""},
        {"nothing copied", std::nullopt, "", "", kUnreadable},
        {"another long selection", other, other.toStdString(), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowDesk desk;
        desk.press(longSelection());
        QCoreApplication::processEvents(); // a slice is read, more are to come
        ASSERT_EQ(desk.panel.panels, 0);

        // The later press's read turns the event loop while it waits for the copy, as the
        // real one does: what the earlier lookup still had to read must not show meanwhile.
        desk.platform.frontApplicationSelects(c.later, 100ms);
        for (int ms : {20, 40, 60, 80})
            desk.platform.runLoop().schedule(std::chrono::milliseconds(ms), [] {
                for (int i = 0; i < 5; ++i)
                    QCoreApplication::processEvents();
            });
        desk.flow.handleHotkey();
        desk.turnsUntilShown();
        FlowDesk::settle();

        EXPECT_EQ(desk.panel.panels, 1);
        if (!c.phrase.empty()) {
            ASSERT_EQ(desk.panel.shown.size(), 1u);
            EXPECT_EQ(desk.panel.shown[0].result.phrase, c.phrase);
        }
        if (!c.reverse.empty()) {
            ASSERT_EQ(desk.panel.reversed.size(), 1u);
            EXPECT_EQ(desk.panel.reversed[0].query, c.reverse);
        }
        if (!c.message.empty()) {
            EXPECT_EQ(desk.lastMessage(), c.message);
        }
        // The busy check and the recording are as for any press.
        EXPECT_EQ(desk.platform.keys().copyChords, 2);
        EXPECT_EQ(desk.history("學"), c.phrase == "學" ? 1 : 0);
    }

    // A card still being made from a lookup that a later press superseded is told so.
    FlowDesk desk;
    desk.press(QStringLiteral("學"));
    ASSERT_EQ(desk.panel.shown.size(), 1u);
    ASSERT_TRUE(desk.panel.shown[0].current);
    EXPECT_TRUE(desk.panel.shown[0].current());
    desk.press(std::nullopt);
    EXPECT_FALSE(desk.panel.shown[0].current());
}

TEST(LookupFlow, SavingAReadingRunsTheLookupAgainAndRecordsAgain) {
    FlowDesk desk;
    desk.press(QStringLiteral("學"));
    ASSERT_EQ(desk.panel.shown.size(), 1u);
    EXPECT_EQ(desk.panel.shown[0].result.amString(), "Học");
    desk.panel.shown[0].onSaveReading(QStringLiteral("學"), QStringLiteral("hạc, học"));
    ASSERT_EQ(desk.panel.shown.size(), 2u);
    EXPECT_EQ(desk.panel.shown[1].result.amString(), "Hạc");
    EXPECT_EQ(desk.history("學"), 2);
    EXPECT_EQ(desk.reporting.statistics, (Strings{"學", "學"}));
}

TEST(LookupFlow, TranslateReportsTheFeatureAndHandsTheAnswerBack) {
    FlowDesk desk;
    desk.press(QStringLiteral("學生"));
    ASSERT_EQ(desk.panel.shown.size(), 1u);
    std::optional<TMService::Result> answer;
    desk.panel.shown[0].onTranslate(QStringLiteral("學生"),
                                    [&](TMService::Result r) { answer = r; });
    EXPECT_EQ(desk.translated, std::vector<QString>{QStringLiteral("學生")});
    EXPECT_EQ(answer, TMService::Result::queued());
    EXPECT_EQ(desk.reporting.features, Strings{"translate"});
}

TEST(LookupFlow, AddingToStudyMakesTheCardOfTheLookup) {
    struct Case {
        QString selected;
        std::string uid;
        std::string gloss;
    };
    const std::vector<Case> cases{
        {QStringLiteral("學"), "char:學", "Học tập; bắt chước."}, // the full meaning
        {QStringLiteral("生"), "char:生", "sống"},                // no meaning: the gloss
        {QStringLiteral("學生"), "phrase:學生", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        FlowDesk desk;
        desk.press(c.selected);
        ASSERT_EQ(desk.panel.shown.size(), 1u);
        ASSERT_TRUE(desk.panel.shown[0].onAddToStudy);
        desk.reporting.features.clear();
        desk.panel.shown[0].onAddToStudy();
        EXPECT_EQ(desk.study->countInDeck({c.uid}), 1);
        EXPECT_EQ(desk.reporting.features, Strings{"study_add"});
        EXPECT_EQ(desk.cardsAdded, 1);

        std::string error;
        auto db =
            sql::Connection::open(desk.dir.file("study.sqlite"), sql::OpenMode::ReadOnly, error);
        ASSERT_TRUE(db) << error;
        sql::Statement st(*db, "SELECT gloss, am FROM card WHERE uid = ?");
        st.bind(1, std::string_view(c.uid));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.textOr(0), c.gloss);
        EXPECT_EQ(st.textOr(1), desk.panel.shown[0].result.amString());
    }

    // No add-to-study action for a lookup without readings, nor without a study store.
    FlowDesk unknown;
    unknown.press(QStringLiteral("𠀀"));
    ASSERT_EQ(unknown.panel.shown.size(), 1u);
    EXPECT_FALSE(unknown.panel.shown[0].onAddToStudy);
    FlowDesk noStudy;
    noStudy.flow.setStudyStore(nullptr);
    noStudy.press(QStringLiteral("學"));
    ASSERT_EQ(noStudy.panel.shown.size(), 1u);
    EXPECT_FALSE(noStudy.panel.shown[0].onAddToStudy);
    EXPECT_EQ(noStudy.reporting.statistics, Strings{"學"}); // still reported, just not kept
}

} // namespace
} // namespace vesko
