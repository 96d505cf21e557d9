// The daily review without a window: queue, choices, reveal, pick, grade and the key table.

#include "platform/qt/QtKeyMonitor.h"
#include "windows/StudyViewModel.h"

#include "../support/TestFileSystem.h"
#include "WindowsTestSupport.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using namespace vesko;
using vesko::test::StoreFixture;

namespace {

// Short names for the modifier bits in the key table below. The tests there call handle() with raw
// key codes, or pick(), reveal() and grade() directly, and judge the effect by the model's state
// and the rows in review_log. The last test sends real Qt key events through a monitor instead.
constexpr std::uint64_t shift = StudyViewModel::shiftFlag;
constexpr std::uint64_t control = StudyViewModel::controlFlag;
constexpr std::uint64_t option = StudyViewModel::optionFlag;
constexpr std::uint64_t command = StudyViewModel::commandFlag;

// One row per stored grade, so picks and reveals must leave this number as it was.
std::int64_t reviews(const StoreFixture& f) {
    return f.scalar("SELECT COUNT(*) FROM review_log");
}

// The highest id is the newest row. Ratings run from 1 for again through 2 hard and 3 good to 4
// easy.
std::int64_t lastRating(const StoreFixture& f) {
    return f.scalar("SELECT rating FROM review_log ORDER BY id DESC LIMIT 1");
}

} // namespace

TEST(StudyViewModel, FreshDeckQueuesTheDaysNewCardsWithChoices) {
    StoreFixture f;
    f.addNumberedCards(40);
    // The constructor already fills the queue from the store, so the deck has to be in place
    // before this line.
    StudyViewModel m(*f.store);

    // Forty new cards are available, but the day's share is fifteen.
    ASSERT_EQ(m.queue().size(), 15u);
    ASSERT_TRUE(m.card());
    EXPECT_EQ(m.card()->front, "字0");
    EXPECT_FALSE(m.revealed());
    EXPECT_EQ(m.summary().newRemaining, 15);
    EXPECT_EQ(m.summary().total, 40);
    ASSERT_EQ(m.choices().size(), 4u);
    // Four distinct choices, with the right reading among them exactly once.
    EXPECT_EQ(std::set<std::string>(m.choices().begin(), m.choices().end()).size(), 4u);
    EXPECT_EQ(std::count(m.choices().begin(), m.choices().end(), "am0"), 1);
    EXPECT_FALSE(m.picked());
}

TEST(StudyViewModel, ChoicesNeedThreeDistinctReadings) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> deck; // the first card is asked
        std::size_t choices;
    };
    // The answer counts as one of the readings. In the first deck x and y are two distinct values,
    // one too few, so no choices are offered. The second has x, y and z, with the last x repeating
    // the answer. The third has five distinct readings and is cut to four.
    const std::vector<Case> cases = {
        {"only repeats of one other reading",
         {{"甲", "x"}, {"乙", "y"}, {"丙", "y"}, {"丁", "x"}},
         0},
        {"two others give three choices", {{"甲", "x"}, {"乙", "y"}, {"丙", "z"}, {"丁", "x"}}, 3},
        {"duplicates skipped, four at most",
         {{"甲", "x"}, {"乙", "y"}, {"丙", "y"}, {"丁", "z"}, {"戊", "w"}, {"己", "v"}},
         4},
        {"an empty reading gets no choices",
         {{"甲", ""}, {"乙", "y"}, {"丙", "z"}, {"丁", "w"}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture f;
        f.addCards(c.deck);
        StudyViewModel m(*f.store);
        // The expected counts are worked out for the first card of each deck, so another card here
        // would make them meaningless.
        ASSERT_EQ(m.card()->front, "甲");
        ASSERT_EQ(m.choices().size(), c.choices);
        if (c.choices > 0) {
            std::set<std::string> distinct(m.choices().begin(), m.choices().end());
            EXPECT_EQ(distinct.size(), c.choices);
            EXPECT_TRUE(distinct.count(m.card()->am));
        }
    }
}

TEST(StudyViewModel, KeyTable) {
    enum class Expect { nothing, reveal, pick, grade };
    struct Case {
        const char* name;
        // Starts the case with the answer on screen, which turns the digits from picking into
        // grading.
        bool revealFirst;
        bool emptyReading; // the card is asked with the plain reveal button
        std::uint16_t key;
        std::uint64_t flags;
        // The return value of handle(): false lets the key travel on to the window.
        bool consumed;
        Expect effect;
        int which; // the choice position picked, or the rating graded
    };
    // The number column holds key codes: 18 to 21 are the digits 1 to 4, 49 is Space and 36 is
    // Return. Shift is ignored, while Command, Option or Control lets a key pass. A study key is
    // consumed even when it has nothing to do, as with a digit on a card without choices. The
    // keypad has codes of its own and passes.
    const std::vector<Case> cases = {
        {"1 picks the first choice", false, false, 18, 0, true, Expect::pick, 0},
        {"2 picks the second choice", false, false, 19, 0, true, Expect::pick, 1},
        {"4 picks the fourth choice", false, false, 21, 0, true, Expect::pick, 3},
        {"Shift+3 is 3", false, false, 20, shift, true, Expect::pick, 2},
        {"Space reveals", false, false, 49, 0, true, Expect::reveal, 0},
        {"Return reveals", false, false, 36, 0, true, Expect::reveal, 0},
        {"digits without choices do nothing", false, true, 19, 0, true, Expect::nothing, 0},
        {"Space reveals a plain question", false, true, 49, 0, true, Expect::reveal, 0},
        {"1 grades again when revealed", true, false, 18, 0, true, Expect::grade, 1},
        {"2 grades hard when revealed", true, false, 19, 0, true, Expect::grade, 2},
        {"3 grades good when revealed", true, false, 20, 0, true, Expect::grade, 3},
        {"4 grades easy when revealed", true, false, 21, 0, true, Expect::grade, 4},
        {"Space grades good when revealed", true, false, 49, 0, true, Expect::grade, 3},
        {"Return grades good when revealed", true, true, 36, 0, true, Expect::grade, 3},
        {"Command+3 passes", false, false, 20, command, false, Expect::nothing, 0},
        {"Option+3 passes", true, false, 20, option, false, Expect::nothing, 0},
        {"Control+Space passes", true, false, 49, control, false, Expect::nothing, 0},
        {"other keys pass", false, false, 0, 0, false, Expect::nothing, 0},
        {"keypad 1 passes", true, false, 83, 0, false, Expect::nothing, 0},
        {"keypad Enter passes", true, false, 76, 0, false, Expect::nothing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture f;
        // An empty reading on the first card removes its choices, although the other cards have
        // readings.
        if (c.emptyReading)
            f.addCards({{"甲", ""}, {"乙", "y"}, {"丙", "z"}, {"丁", "w"}});
        else
            f.addNumberedCards(10);
        StudyViewModel m(*f.store);
        ASSERT_EQ(m.choices().empty(), c.emptyReading);
        if (c.revealFirst) m.reveal();
        // Card and choices are copied before the key is handled, because a grade moves on to the
        // next card and replaces both.
        const StudyCard before = *m.card();
        const std::vector<std::string> choices = m.choices();

        EXPECT_EQ(m.handle(c.key, c.flags), c.consumed);

        switch (c.effect) {
        case Expect::nothing:
            EXPECT_EQ(reviews(f), 0);
            EXPECT_EQ(m.card()->id, before.id);
            // The answer must stay as it was, shown or hidden.
            EXPECT_EQ(m.revealed(), c.revealFirst);
            EXPECT_FALSE(m.picked());
            break;
        case Expect::reveal:
            EXPECT_TRUE(m.revealed());
            EXPECT_FALSE(m.picked());
            EXPECT_EQ(reviews(f), 0);
            break;
        case Expect::pick:
            EXPECT_TRUE(m.revealed());
            ASSERT_TRUE(m.picked());
            EXPECT_EQ(*m.picked(), choices[static_cast<std::size_t>(c.which)]);
            // Which position holds the right reading isn't fixed, so the expected verdict is
            // computed from the pick.
            EXPECT_EQ(m.pickedCorrect(), *m.picked() == before.am);
            EXPECT_EQ(reviews(f), 0);
            break;
        case Expect::grade:
            EXPECT_EQ(reviews(f), 1);
            EXPECT_EQ(lastRating(f), c.which);
            // A stored grade brings up the next card with its answer hidden.
            EXPECT_NE(m.card()->id, before.id);
            EXPECT_FALSE(m.revealed());
            break;
        }
    }
}

TEST(StudyViewModel, FourthDigitWithThreeChoicesDoesNothing) {
    StoreFixture f;
    f.addCards({{"甲", "x"}, {"乙", "y"}, {"丙", "z"}});
    StudyViewModel m(*f.store);
    ASSERT_EQ(m.choices().size(), 3u);
    // The key is consumed, but there is no fourth choice, so the position has to be checked before
    // it is used.
    EXPECT_TRUE(m.handle(StudyViewModel::key4, 0));
    EXPECT_FALSE(m.revealed());
    EXPECT_TRUE(m.handle(StudyViewModel::key3, 0));
    EXPECT_TRUE(m.revealed());
    EXPECT_EQ(*m.picked(), m.choices()[2]);
}

TEST(StudyViewModel, PickThenGradeWithTheSameDigit) {
    StoreFixture f;
    f.addNumberedCards(10);
    StudyViewModel m(*f.store);
    // Copied first, so the pick can be compared with what stood in second place before the key
    // press.
    const std::string second = m.choices()[1];
    const std::int64_t firstId = m.card()->id;

    // The same key has two meanings in turn: the first press picks and thereby reveals, and the
    // second then grades. The grade comes from the digit and not from whether the pick was right.
    EXPECT_TRUE(m.handle(StudyViewModel::key2, 0));
    EXPECT_EQ(m.picked(), second);
    EXPECT_EQ(m.pickedCorrect(), second == m.card()->am);
    // A pick never grades; the same key then grades hard.
    EXPECT_EQ(reviews(f), 0);
    EXPECT_TRUE(m.handle(StudyViewModel::key2, 0));
    EXPECT_EQ(reviews(f), 1);
    EXPECT_EQ(lastRating(f), 2);
    EXPECT_NE(m.card()->id, firstId);
    EXPECT_FALSE(m.picked());
}

TEST(StudyViewModel, PickedCorrectComparesUnderCanonicalEquivalence) {
    StoreFixture f;
    // "hóa" precomposed as the reading; the choice arrives decomposed.
    f.addCards({{"化", "h\xC3\xB3"
                       "a"},
                {"乙", "y"},
                {"丙", "z"},
                {"丁", "w"}});
    StudyViewModel m(*f.store);
    // Split into two literals, since the hex escape would otherwise take the "a" as another digit.
    m.pick(std::string("ho\xCC\x81"
                       "a"));
    EXPECT_TRUE(m.pickedCorrect());
}

TEST(StudyViewModel, PickNeedsChoicesAndRevealIsOnce) {
    StoreFixture f;
    f.addCards({{"甲", ""}, {"乙", "y"}});
    StudyViewModel m(*f.store);
    // The reading is empty, so there are no choices, and a pick must neither reveal the card nor
    // be remembered.
    m.pick(std::string("y"));
    EXPECT_FALSE(m.revealed());
    EXPECT_FALSE(m.picked());
    m.grade(Rating::good); // not revealed: nothing
    EXPECT_EQ(reviews(f), 0);
    m.reveal();
    // The repeated call leaves the answer visible; reveal() is not a toggle.
    m.reveal();
    EXPECT_TRUE(m.revealed());
}

TEST(StudyViewModel, GradingTheLastCardFinishes) {
    StoreFixture f;
    // Two cards give two distinct readings, too few for choices, so each answer is opened with
    // reveal().
    f.addNumberedCards(2);
    StudyViewModel m(*f.store);
    int progress = 0;
    m.onProgress = [&] { ++progress; };

    m.reveal();
    m.grade(Rating::good);
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(m.doneThisSession(), 1);
    EXPECT_EQ(m.summary().reviewedToday, 1);
    m.reveal();
    m.grade(Rating::easy);
    EXPECT_EQ(progress, 2);
    // With the queue used up there is no current card, and so no choices either.
    EXPECT_FALSE(m.card());
    EXPECT_TRUE(m.choices().empty());
    EXPECT_EQ(m.doneThisSession(), 2);
    EXPECT_EQ(m.summary().reviewedToday, 2);
    // Two reviews on the same day make a streak of one day.
    EXPECT_EQ(m.summary().streak, 1);

    // The finished screen consumes the study keys and does nothing.
    EXPECT_TRUE(m.handle(StudyViewModel::keySpace, 0));
    EXPECT_TRUE(m.handle(StudyViewModel::key1, 0));
    EXPECT_EQ(reviews(f), 2);
    EXPECT_EQ(progress, 2);
}

// A grade that the store could not write (here: a full disk) keeps the card on screen with its
// answer, says so, and counts nothing; the next grade that is stored moves on as usual.
TEST(StudyViewModel, AGradeThatWasNotSavedKeepsTheCard) {
    // Installed before the fixture opens its store, so that the store's writes can be made to fail
    // later on.
    vesko::test::installTestFileSystem();
    StoreFixture f;
    f.addNumberedCards(5);
    StudyViewModel m(*f.store);
    int progress = 0, flagged = 0;
    m.onProgress = [&] { ++progress; };
    // Counts changes of the flag, not failed grades: two failures in a row are expected to signal
    // once.
    QObject::connect(&m, &StudyViewModel::gradeNotSavedChanged, [&] { ++flagged; });
    const StudyCard first = *m.card();
    // Compared as a whole after the failures, so a change in any of the summary's compared values
    // would show.
    const StudySummary before = m.summary();

    m.reveal();
    {
        // Writes fail while this object lives; the closing brace ends the failure.
        vesko::test::WritesFail full;
        m.grade(Rating::good);
        EXPECT_TRUE(m.gradeNotSaved());
        EXPECT_TRUE(m.handle(StudyViewModel::key3, 0)); // the same through the keys
    }
    // The flag outlasts the failure itself. It goes away with a grade that is stored or with a
    // reload.
    EXPECT_TRUE(m.gradeNotSaved());
    EXPECT_EQ(flagged, 1);
    EXPECT_EQ(m.card(), first);
    EXPECT_TRUE(m.revealed());
    // The card has not left the queue: all five are still waiting.
    EXPECT_EQ(m.queue().size(), 5u);
    EXPECT_EQ(m.doneThisSession(), 0);
    EXPECT_EQ(m.summary(), before);
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(reviews(f), 0);

    // The answer is still on screen, so the grade is accepted without another reveal().
    m.grade(Rating::good);
    EXPECT_FALSE(m.gradeNotSaved());
    EXPECT_NE(m.card()->id, first.id);
    EXPECT_EQ(m.doneThisSession(), 1);
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(reviews(f), 1);

    // A reload clears the line as well.
    m.reveal();
    {
        vesko::test::WritesFail full;
        m.grade(Rating::easy);
    }
    EXPECT_TRUE(m.gradeNotSaved());
    // Besides clearing the flag, the reload hides the answer, so the card has to be revealed again
    // before it can be graded.
    m.reload();
    EXPECT_FALSE(m.gradeNotSaved());
    EXPECT_FALSE(m.revealed());
}

TEST(StudyViewModel, ReloadPutsAnUnrevealedCardBack) {
    StoreFixture f;
    f.addNumberedCards(10);
    StudyViewModel m(*f.store);
    m.reveal();
    m.grade(Rating::good);
    // The second card: the first one has been graded and has left the queue.
    const std::int64_t shown = m.card()->id;
    m.handle(StudyViewModel::key1, 0); // pick, answer on screen, not graded

    // A pick writes nothing to the store, so the rebuilt queue starts with the same card, hidden
    // and with fresh choices.
    m.reload();
    EXPECT_EQ(m.card()->id, shown);
    EXPECT_FALSE(m.revealed());
    EXPECT_FALSE(m.picked());
    EXPECT_EQ(m.choices().size(), 4u);
    EXPECT_EQ(reviews(f), 1);
    // The session count survives a reload, although the queue is built anew.
    EXPECT_EQ(m.doneThisSession(), 1);
    // The graded card is not queued again.
    for (const StudyCard& c : m.queue())
        EXPECT_NE(c.front, "字0");
}

TEST(StudyViewModel, PublishesChanges) {
    StoreFixture f;
    f.addNumberedCards(5);
    StudyViewModel m(*f.store);
    int card = 0, revealed = 0, summary = 0, done = 0;
    // The signals are connected after construction, so the first filling of the queue isn't
    // counted.
    QObject::connect(&m, &StudyViewModel::cardChanged, [&] { ++card; });
    QObject::connect(&m, &StudyViewModel::revealedChanged, [&] { ++revealed; });
    QObject::connect(&m, &StudyViewModel::summaryChanged, [&] { ++summary; });
    QObject::connect(&m, &StudyViewModel::doneThisSessionChanged, [&] { ++done; });
    m.reveal();
    EXPECT_EQ(revealed, 1);
    m.grade(Rating::hard);
    // The second signal comes from the next card, whose answer is hidden again.
    EXPECT_EQ(revealed, 2);
    // One grade sends each of the card, summary and session signals once.
    EXPECT_EQ(card, 1);
    EXPECT_EQ(summary, 1);
    EXPECT_EQ(done, 1);
}

namespace {

// A window with a focused text field and shortcuts on Control, Alt and Super with 3: where a key
// the study keys pass on ends up.
class Page {
public:
    Page() {
        // The QML is built from a string in the view's own engine, so the page needs no file.
        QQmlComponent component(view.engine());
        component.setData(R"(
import QtQuick
Item {
    width: 200; height: 100
    property int shortcuts: 0
    TextInput { objectName: "field"; anchors.fill: parent; focus: true }
    Shortcut { sequences: ["Ctrl+3", "Alt+3", "Meta+3"]; onActivated: shortcuts++ }
}
)",
                          QUrl());
        view.setContent(QUrl(), &component, component.create());
        view.show();
    }

    // Key focus follows the active window, so a test has to wait for activation before it sends
    // keys. A timeout returns false.
    bool activate() {
        view.requestActivate();
        return QTest::qWaitForWindowActive(&view);
    }
    // Reads the field back from the live scene; a key that was consumed on the way never shows up
    // here.
    QString typed() const {
        return view.rootObject()->findChild<QQuickItem*>("field")->property("text").toString();
    }
    int shortcuts() const { return view.rootObject()->property("shortcuts").toInt(); }

    QQuickView view;
};

} // namespace

// The study keys on real key presses through the platform's monitor: consumed only while
// installed and only in the study window, passed on with control, option or command held.
TEST(StudyKeyMonitor, ConsumesStudyKeysOfItsWindowOnlyWhileInstalled) {
    StoreFixture f;
    f.addNumberedCards(6);
    StudyViewModel m(*f.store);
    QtKeyMonitor keys;
    // Two equal windows and one monitor, to tell "installed" apart from "installed for this
    // window".
    Page study, other;
    ASSERT_TRUE(study.activate());

    QTest::keyClick(&study.view, Qt::Key_Space);
    EXPECT_FALSE(m.revealed()); // no monitor yet: the field gets the key
    EXPECT_EQ(study.typed(), QStringLiteral(" "));

    // The window passed here is the one whose keys count.
    m.startKeys(keys, &study.view);
    m.startKeys(keys, &study.view); // a second install is a no-op
    EXPECT_TRUE(m.keysInstalled());

    ASSERT_TRUE(other.activate());
    QTest::keyClick(&other.view, Qt::Key_Space);
    EXPECT_FALSE(m.revealed()); // keys of another window pass by
    EXPECT_EQ(other.typed(), QStringLiteral(" "));

    ASSERT_TRUE(study.activate());
    // Each combination fires its own shortcut once. A count of 3 therefore shows that all three
    // presses reached the window untouched.
    for (Qt::KeyboardModifier held : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        QTest::keyClick(&study.view, Qt::Key_3, held);
    EXPECT_FALSE(m.revealed());
    EXPECT_EQ(study.shortcuts(), 3);

    // Shift doesn't keep the digit from picking the second choice.
    QTest::keyClick(&study.view, Qt::Key_2, Qt::ShiftModifier);
    EXPECT_TRUE(m.revealed());
    ASSERT_TRUE(m.picked());
    EXPECT_EQ(*m.picked(), m.choices()[1]);
    // The answer is showing after the pick, so Return grades good, which is rating 3.
    QTest::keyClick(&study.view, Qt::Key_Return);
    EXPECT_EQ(reviews(f), 1);
    EXPECT_EQ(lastRating(f), 3);
    EXPECT_EQ(study.typed(), QStringLiteral(" ")); // consumed keys never reached the field

    m.stopKeys();
    EXPECT_FALSE(m.keysInstalled());
    QTest::keyClick(&study.view, Qt::Key_Space);
    EXPECT_FALSE(m.revealed());
    // Two spaces: one typed before the keys were installed and one after they were removed.
    EXPECT_EQ(study.typed(), QStringLiteral("  "));
}

int main(int argc, char** argv) {
    // Has to be set before the application object is created, since that is when Qt loads its
    // platform plugin. The offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QTest's key and mouse helpers take the application for a QApplication when widgets are
    // linked in, so the tests run under one.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
