// The four windows offscreen: each opens at its fixed size with its title, is kept when closed,
// and its main controls reach the model.

#include "platform/fake/FakeUserDefaults.h"
#include "platform/qt/QtKeyMonitor.h"
#include "ui/Localization.h"
#include "ui/UiEngine.h"
#include "ui/WebEngineSetup.h"
#include "windows/LessonsWindowController.h"
#include "windows/ProfileModel.h"
#include "windows/ProfileWindowController.h"
#include "windows/QuizModel.h"
#include "windows/QuizWindowController.h"
#include "windows/StudyViewModel.h"
#include "windows/StudyWindowController.h"

#include "../support/TestFileSystem.h"
#include "WindowsTestSupport.h"

#include <QApplication>
#include <QFont>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vesko;
using vesko::test::StoreFixture;

namespace {

// The windows have one language; their engine is built over one of the test's own.
FakeUserDefaults defaults;
// Statics in one file are built in order of declaration, so defaults must stay above language,
// which takes it in its constructor. Every test builds its engine over this one object, so a
// setting changed in one test would carry into the next.
Localization language{defaults};

// Delegates of repeaters and lists have no QObject parent, so the search walks the item tree.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    // The search goes depth first and stops at the first match, so when several delegates share a
    // name, the earliest one in child order is found.
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

QQuickItem* find(QQuickView* w, const char* name) {
    return findItem(w->rootObject(), QString::fromLatin1(name));
}

// Layouts are polished before a frame is drawn: after the next frame the geometry is final.
void nextFrame(QQuickView* w) {
    // The spy has to exist before update() asks for a redraw, or the frame could be swapped
    // unseen. Without update() a still scene may draw nothing and the wait would use up its full
    // second. The wait's result is dropped: callers test the item itself.
    QSignalSpy frame(w, &QQuickWindow::frameSwapped);
    w->update();
    (void)frame.wait(1000);
}

// Waits until the scene has been laid out, then clicks the middle of the named item.
bool click(QQuickView* w, const char* name) {
    nextFrame(w);
    QQuickItem* item = nullptr;
    // Layouts settle on the next polish after a state change.
    (void)QTest::qWaitFor(
        [&] {
            // The item is looked up again at each poll, because a page change can create or
            // destroy it while waiting. The last result stays in item for the code below.
            item = find(w, name);
            return item && item->isVisible() && item->width() > 0 && item->height() > 0;
        },
        2000);
    // The result of the wait was dropped, so its conditions are tested again here. After a timeout
    // the click is not sent, and the caller's ASSERT_TRUE reports it.
    if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0) return false;
    // The mouse helper takes window coordinates, which are the scene's own. An unscaled item of
    // 100 by 40 at (20, 500) is clicked at (70, 520).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(w, Qt::LeftButton, {}, centre.toPoint());
    // Lets work queued by the click run before the caller reads the model.
    QCoreApplication::processEvents();
    return true;
}

// False for a hidden item, for one inside a hidden parent and for one that does not exist, so
// EXPECT_FALSE(shown(...)) does not tell these apart. An item scrolled out of view still counts as
// shown.
bool shown(QQuickView* w, const char* name) {
    nextFrame(w);
    QQuickItem* item = find(w, name);
    return item && item->isVisible();
}

// For use after a window opens or changes page. One pass of events can create items that queue
// more work, so several passes run, each asking for a new polish of the root.
void settle(QQuickView* w) {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        if (w->rootObject()) w->rootObject()->polish();
    }
    (void)QTest::qWaitForWindowExposed(w, 2000);
    QCoreApplication::processEvents();
}

// A failed ASSERT here leaves only this helper; the calling test goes on with its next line.
void expectWindow(QQuickView* w, const char* title, QSize size) {
    ASSERT_NE(w, nullptr);
    // Checked before the root object, so that a page that fails to load prints its first error
    // before the next ASSERT returns.
    EXPECT_TRUE(w->errors().isEmpty()) << w->errors().value(0).toString().toStdString();
    ASSERT_NE(w->rootObject(), nullptr);
    EXPECT_EQ(w->title(), QString::fromUtf8(title));
    EXPECT_EQ(w->size(), size);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(w->minimumSize(), size);
    EXPECT_EQ(w->maximumSize(), size);
    EXPECT_EQ(QSizeF(w->rootObject()->width(), w->rootObject()->height()), QSizeF(size));
    EXPECT_TRUE(w->flags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w->flags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->flags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w->isVisible());
}

} // namespace

TEST(StudyWindow, OpensKeepsAndReloads) {
    StoreFixture f;
    f.addNumberedCards(6);
    // The key monitor and the engine are declared before the controller, so they are destroyed
    // after it.
    QtKeyMonitor keys;
    UiEngine engine{language};
    StudyWindowController c(engine, *f.store, keys);
    int progress = 0;
    c.onProgress = [&] { ++progress; };
    // The model is made by the first show(), not by the constructor.
    EXPECT_EQ(c.model(), nullptr);
    c.show();
    settle(c.window());
    expectWindow(c.window(), "Học hôm nay", QSize(460, 620));
    StudyViewModel* m = c.model();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->keysInstalled());
    EXPECT_TRUE(shown(c.window(), "choices"));

    // Either a right or a wrong choice reveals the card and brings up a verdict, so the test need
    // not know which choice is correct.
    ASSERT_TRUE(click(c.window(), "choice2"));
    EXPECT_TRUE(m->revealed());
    // A two-character card keeps its large text when revealed.
    EXPECT_TRUE(shown(c.window(), "front"));
    EXPECT_EQ(find(c.window(), "front")->property("font").value<QFont>().pixelSize(), 120);
    // The stroke order is for one-character cards only, so its loader stays inactive for this one.
    EXPECT_FALSE(find(c.window(), "strokeLoader")->property("active").toBool());
    EXPECT_TRUE(shown(c.window(), "verdict"));
    EXPECT_TRUE(shown(c.window(), "ratingBar"));
    ASSERT_TRUE(click(c.window(), "rate3"));
    EXPECT_EQ(m->doneThisSession(), 1);
    EXPECT_EQ(progress, 1);
    // This reveals the card without a choice, so there is no verdict to show. The card is left
    // unrated on purpose: the reopened window must bring it back.
    ASSERT_TRUE(click(c.window(), "unsure"));
    EXPECT_TRUE(m->revealed());
    EXPECT_FALSE(shown(c.window(), "verdict"));

    // Closing removes the key monitor; the next show reuses the window and the model.
    QQuickView* first = c.window();
    first->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m->keysInstalled());
    c.show();
    EXPECT_EQ(c.window(), first);
    EXPECT_EQ(c.model(), m);
    EXPECT_TRUE(m->keysInstalled());
    EXPECT_FALSE(m->revealed()); // reloaded: the unrated card is back unrevealed
    // The count lives in the model, which outlasts the close, so the reload does not reset it.
    EXPECT_EQ(m->doneThisSession(), 1);
}

TEST(StudyWindow, SaysWhenAGradeWasNotSaved) {
    // Installed before the fixture, so the store is created with the test file system already in
    // place.
    vesko::test::installTestFileSystem();
    StoreFixture f;
    f.addNumberedCards(6);
    QtKeyMonitor keys;
    UiEngine engine{language};
    StudyWindowController c(engine, *f.store, keys);
    c.show();
    settle(c.window());
    ASSERT_TRUE(click(c.window(), "unsure"));
    EXPECT_FALSE(shown(c.window(), "gradeNotSaved"));
    {
        // Writes fail only while this object lives, so the block ends right after the one rating
        // that must not be saved.
        vesko::test::WritesFail full;
        ASSERT_TRUE(click(c.window(), "rate3"));
    }
    EXPECT_TRUE(shown(c.window(), "gradeNotSaved"));
    // The card stays revealed with its rating buttons, so the same grade can be given again.
    EXPECT_TRUE(shown(c.window(), "ratingBar"));
    ASSERT_TRUE(click(c.window(), "rate3"));
    // One, not two: the failed attempt was not counted.
    EXPECT_EQ(c.model()->doneThisSession(), 1);
    EXPECT_FALSE(shown(c.window(), "gradeNotSaved"));
}

TEST(StudyWindow, PlainRevealAndFinishedScreens) {
    StoreFixture f;
    // A lone card with an empty second text: it offers a plain flip button, and its answer shows a
    // dash.
    f.addCards({{"甲", ""}});
    QtKeyMonitor keys;
    UiEngine engine{language};
    StudyWindowController c(engine, *f.store, keys);
    c.show();
    settle(c.window());
    EXPECT_TRUE(shown(c.window(), "flip"));
    EXPECT_TRUE(shown(c.window(), "front"));
    ASSERT_TRUE(click(c.window(), "flip"));
    EXPECT_TRUE(c.model()->revealed());
    settle(c.window());
    // A one-character card shows its stroke order once revealed, in a 200 by 240 frame.
    QQuickItem* strokes = find(c.window(), "strokeLoader");
    ASSERT_NE(strokes, nullptr);
    // A loader has no item until its content is created, hence the settle after the flip.
    auto* loaded = strokes->property("item").value<QQuickItem*>();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->property("character").toString(), QStringLiteral("甲"));
    EXPECT_EQ(QSizeF(strokes->width(), strokes->height()), QSizeF(200, 240));
    // The stroke view takes the place of the large text.
    EXPECT_FALSE(shown(c.window(), "front"));
    EXPECT_EQ(find(c.window(), "answerAm")->property("text").toString(), QStringLiteral("—"));
    ASSERT_TRUE(click(c.window(), "rate1"));
    settle(c.window());
    EXPECT_TRUE(shown(c.window(), "finished"));
    EXPECT_FALSE(shown(c.window(), "cardBody"));
}

TEST(QuizWindow, KeepsItsStateAcrossCloses) {
    StoreFixture f;
    f.addNumberedCards(12);
    UiEngine engine{language};
    QuizWindowController c(engine, *f.store);
    int finished = 0;
    c.onFinish = [&] { ++finished; };
    c.show();
    settle(c.window());
    expectWindow(c.window(), "Kiểm tra", QSize(460, 600));
    QuizModel* m = c.model();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(shown(c.window(), "picker"));

    ASSERT_TRUE(click(c.window(), "mode0"));
    settle(c.window());
    EXPECT_EQ(m->phase(), QuizModel::Phase::question);
    EXPECT_TRUE(shown(c.window(), "question"));
    // Only the fact of an answer is checked, so the order of the options does not matter.
    ASSERT_TRUE(click(c.window(), "option0"));
    EXPECT_TRUE(m->answered());
    settle(c.window());
    EXPECT_TRUE(shown(c.window(), "next"));

    c.window()->close();
    c.show();
    // Unlike the study window, showing the quiz again does not reload it: the answered question
    // and its index are as they were.
    EXPECT_EQ(c.model(), m);
    EXPECT_TRUE(m->answered());
    EXPECT_EQ(m->index(), 0);

    ASSERT_TRUE(click(c.window(), "next"));
    EXPECT_EQ(m->index(), 1);
    // Return is the next button once answered.
    m->choose(m->current()->answer);
    QTest::keyClick(c.window(), Qt::Key_Return);
    EXPECT_EQ(m->index(), 2);
    // The remaining questions are answered through the model. The loop ends when next() moves past
    // the last question and the phase changes.
    while (m->phase() == QuizModel::Phase::question) {
        m->choose(m->current()->answer);
        m->next();
    }
    settle(c.window());
    EXPECT_TRUE(shown(c.window(), "result"));
    EXPECT_EQ(finished, 1);
    ASSERT_TRUE(click(c.window(), "restart"));
    EXPECT_EQ(m->phase(), QuizModel::Phase::picking);
}

TEST(QuizWindow, TypedAnswerFieldAndCheckButton) {
    StoreFixture f;
    f.addNumberedCards(5);
    UiEngine engine{language};
    QuizWindowController c(engine, *f.store);
    c.show();
    settle(c.window());
    QuizModel* m = c.model();
    ASSERT_TRUE(click(c.window(), "mode2"));
    settle(c.window());
    EXPECT_TRUE(shown(c.window(), "answerField"));
    const std::string answer = m->current()->answer;
    QQuickItem* field = find(c.window(), "answerField");
    ASSERT_NE(field, nullptr);
    // Key events go to the item with active focus, so the field needs it before typing.
    field->forceActiveFocus();
    // Each letter is sent as text with no key code, since accented letters have no key of their
    // own. The answer is typed in upper case and must still be accepted.
    for (QChar ch : QString::fromStdString(answer).toUpper())
        QTest::sendKeyEvent(QTest::Click, c.window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    EXPECT_EQ(m->typedText().toStdString(), QString::fromStdString(answer).toUpper().toStdString());
    QTest::keyClick(c.window(), Qt::Key_Return);
    EXPECT_TRUE(m->answered());
    EXPECT_TRUE(m->lastCorrect());
    settle(c.window());
    EXPECT_TRUE(shown(c.window(), "typedFeedback"));
    EXPECT_FALSE(shown(c.window(), "check"));

    m->next();
    settle(c.window());
    // The same field item serves the next question, so the pointer taken earlier is still good.
    EXPECT_TRUE(field->property("text").toString().isEmpty()); // the next question starts blank
    EXPECT_TRUE(shown(c.window(), "placeholder"));
    ASSERT_TRUE(click(c.window(), "check")); // an empty field is a wrong answer
    EXPECT_TRUE(m->answered());
    EXPECT_FALSE(m->lastCorrect());
}

TEST(ProfileWindow, OpensAndItsButtonsWork) {
    StoreFixture f;
    f.addNumberedCards(3);
    UiEngine engine{language};
    ProfileWindowController c(engine, *f.store);
    int study = 0, quiz = 0;
    c.onStudy = [&] { ++study; };
    c.onQuiz = [&] { ++quiz; };
    c.reload(); // no window yet: nothing to refresh
    c.show();
    settle(c.window());
    expectWindow(c.window(), "Hồ sơ học tập", QSize(460, 680));
    ASSERT_TRUE(click(c.window(), "studyButton"));
    ASSERT_TRUE(click(c.window(), "quizButton"));
    EXPECT_EQ(study, 1);
    EXPECT_EQ(quiz, 1);
    ASSERT_TRUE(click(c.window(), "goal30"));
    EXPECT_EQ(c.model()->dailyGoal(), 30);

    // A badge shows its condition when the pointer rests on it (scrolled to the page's end).
    auto* flick = find(c.window(), "scroll")->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(flick, nullptr);
    // The furthest scroll position is the content height less the visible height: 1000 of content
    // in a view of 680 gives 320. The pointer can only reach a badge that is inside the window.
    flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->height());
    nextFrame(c.window());
    QQuickItem* badge = find(c.window(), "badgestreak7");
    ASSERT_NE(badge, nullptr);
    // findItem walks visual items only, so the tip is looked up as a QObject child of the badge.
    QObject* tip = badge->findChild<QObject*>(QStringLiteral("badgeTip"));
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(tip->property("visible").toBool());
    QTest::mouseMove(c.window(), badge->mapToScene(QPointF(badge->width() / 2, 10)).toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip->property("visible").toBool(); }, 2000));
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Học 7 ngày liên tiếp"));

    // A reload while the window is closed refreshes the hidden page.
    c.window()->close();
    // The reviews are added while the window is hidden, so the total of 3 can only come from the
    // reload, not from a show.
    f.review(3);
    c.reload();
    EXPECT_EQ(c.model()->totalReviews(), 3);
    c.show();
    EXPECT_TRUE(c.window()->isVisible());
}

TEST(LessonsWindow, LoadsOnEveryShowAndAdds) {
    StoreFixture f;
    Lesson l;
    l.id = 1;
    l.title = "Số đếm";
    l.tier = 1;
    for (const char* ch : {"一", "二", "三"})
        l.items.push_back({std::string("lesson:") + ch, ch, "nhất", std::nullopt, std::nullopt});
    int fetches = 0;
    UiEngine engine{language};
    // This source answers at once, inside the call. The loading state seen below therefore depends
    // on the controller starting the fetch from the event loop, after show() has returned.
    LessonsWindowController c(engine, *f.store, [&](auto done) {
        ++fetches;
        done({{l}, false});
    });
    int added = 0;
    c.onAdded = [&] { ++added; };
    c.show();
    expectWindow(c.window(), "Lộ trình học", QSize(460, 620));
    EXPECT_TRUE(c.model()->loading()); // the load starts after the window is up
    // Uses find() rather than shown(), which waits for a frame and so would let the load finish
    // and hide the spinner.
    ASSERT_NE(find(c.window(), "spinner"), nullptr);
    EXPECT_TRUE(find(c.window(), "spinner")->isVisible());
    settle(c.window());
    EXPECT_EQ(fetches, 1);
    EXPECT_FALSE(c.model()->loading());
    EXPECT_TRUE(shown(c.window(), "lessonList"));
    ASSERT_TRUE(click(c.window(), "addButton"));
    EXPECT_EQ(added, 1);
    EXPECT_EQ(f.store->summary().total, 3);
    settle(c.window());
    EXPECT_TRUE(shown(c.window(), "doneMark"));

    // The window is still open here: a show without a close before it fetches again too.
    c.show();
    settle(c.window());
    EXPECT_EQ(fetches, 2);
}

TEST(LessonsWindow, EmptyStateTellsAFailureFromAnEmptyFeed) {
    StoreFixture f;
    // Captured by reference, so changing it later alters what the next fetch reports. The lesson
    // list is empty both times; only this flag differs.
    bool fail = true;
    UiEngine engine{language};
    LessonsWindowController c(engine, *f.store, [&](auto done) { done({{}, fail}); });
    c.show();
    settle(c.window());
    EXPECT_TRUE(shown(c.window(), "empty"));
    auto title = [&] { return find(c.window(), "emptyTitle")->property("text").toString(); };
    EXPECT_EQ(title(), "Chưa tải được lộ trình");
    fail = false;
    c.show();
    settle(c.window());
    EXPECT_EQ(title(), "Chưa có lộ trình");
}

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is built, so this must be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    // Settings, web storage and caches go to a folder of this run, never the user's own.
    QTemporaryDir home;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(var, (home.path() + QLatin1Char('/') + QLatin1String(var)).toUtf8());
    // The study card's stroke-order view is a web view.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // Web engine setup has to come before the application object is created, and after the
    // variables above are set.
    vesko::setUpWebEngine();
    // QTest's key and mouse helpers take the application for a QApplication when widgets are
    // linked in, so the tests run under one.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // No event loop runs around the tests; the helpers process events themselves. The folder was
    // declared before the application, so it is removed after the application is gone.
    return RUN_ALL_TESTS();
}
