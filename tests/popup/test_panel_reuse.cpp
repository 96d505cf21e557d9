// The one panel window and its web view, kept from one opening to the next, on a real X display
// (an Xvfb of this program's own): each opening is measured, placed and dismissed as a new
// panel would be, and shows a card that starts afresh.

#include "ProcessTree.h"
#include "ViewSupport.h"
#include "support/SampleLookups.h"

#include "platform/fake/FakeUserDefaults.h"
#include "platform/qt/QtClipboard.h"
#include "popup/KeyablePanel.h"
#include "popup/PopupController.h"
#include "popup/PopupModel.h"
#include "popup/ReversePopupModel.h"
#include "ui/Localization.h"
#include "ui/StrokeWebViews.h"
#include "ui/UiEngine.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace vesko;

using vesko::test::hoc;
using vesko::test::longLookup;
using vesko::test::soHoc;

namespace {

// This process's resident memory, in bytes.
long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

PhraseLookup so() {
    PhraseLookup r;
    r.phrase = "數";
    r.chars = {{"數", {"số"}, std::string("đếm")}};
    r.nghia = "1. Số, đếm.";
    r.matchedSubphrase = "數";
    return r;
}

ReverseLookup thanh() {
    ReverseLookup r;
    r.query = "thanh";
    r.syllables = {{"thanh", {{"聲", {"thanh"}, std::string("tiếng")}}}};
    return r;
}

class PanelReuse : public ::testing::Test {
protected:
    void SetUp() override {
        popup.pointerPosition = [this] { return pointer; };
    }
    void TearDown() override {
        popup.close();
        turnEventLoop(20);
    }

    // The open panel once its card is made and it has drawn and taken the keyboard focus.
    KeyablePanel* shownAndActive() {
        for (int i = 0; i < 500 && popup.isMakingCard(); ++i)
            turnEventLoop(10);
        EXPECT_FALSE(popup.isMakingCard());
        KeyablePanel* panel = popup.panel();
        EXPECT_NE(panel, nullptr);
        if (!panel) return nullptr;
        EXPECT_TRUE(waitForFrame(*panel));
        for (int i = 0; i < 200 && !panel->isActive(); ++i)
            turnEventLoop(10);
        EXPECT_TRUE(panel->isActive());
        return panel;
    }
    QQuickItem* item(const QString& name) { return findItem(popup.card(), name); }
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(popup.panel(), Qt::LeftButton, {}, windowCenter(target));
        turnEventLoop(20);
    }
    PopupModel* cardModel() {
        return popup.card()
                   ? qobject_cast<PopupModel*>(popup.card()->property("model").value<QObject*>())
                   : nullptr;
    }
    // The character of the page in `web`, once it is `expected` (a reused view shows its
    // previous page until the new one has loaded), else the last answer.
    static QString pageCharacter(QObject* web, const QString& expected) {
        QString answer;
        for (int i = 0; i < 50 && answer != expected; ++i) {
            answer = evaluateInPage(web, QStringLiteral("character"));
            if (answer != expected) turnEventLoop(100);
        }
        return answer;
    }
    QObject* strokeWeb() {
        QQuickItem* view = item(QStringLiteral("strokeOrderView"));
        return view ? view->property("webView").value<QObject*>() : nullptr;
    }
    // Where the panel goes and how big it is, worked out as for a new panel.
    QRect expectedGeometry() {
        QScreen* screen = QGuiApplication::primaryScreen();
        const auto& sizes = popup.lastMeasuredSizes();
        QSizeF natural;
        for (const QSizeF& s : sizes)
            natural = natural.expandedTo(s);
        const QSizeF clamped = PopupController::clampedSize(natural, screen->availableGeometry());
        const QSize size(static_cast<int>(std::ceil(clamped.width())),
                         static_cast<int>(std::ceil(clamped.height())));
        const QPointF origin = PopupController::positionAtMouse(
            pointer, QSizeF(size), {{screen->geometry(), screen->availableGeometry()}}, 0);
        return {origin.toPoint(), size};
    }

    QPointF pointer{100, 100};
    FakeUserDefaults defaults;
    Localization language{defaults};
    UiEngine engine{language};
    QtClipboard clipboard{QGuiApplication::clipboard()};
    PopupController popup{engine, clipboard};
};

} // namespace

TEST_F(PanelReuse, ANewResultReplacesTheOpenCardInTheSameWindow) {
    popup.show(soHoc(), {}, {}, [] {});
    KeyablePanel* first = shownAndActive();
    ASSERT_NE(first, nullptr);
    QPointer<QQuickItem> firstCard = popup.card();

    popup.showReverse(thanh());
    KeyablePanel* second = shownAndActive();
    EXPECT_EQ(second, first);
    EXPECT_NE(popup.card(), firstCard.data());
    EXPECT_NE(qobject_cast<ReversePopupModel*>(popup.card()->property("model").value<QObject*>()),
              nullptr);
    turnEventLoop(20);
    EXPECT_TRUE(firstCard.isNull()); // the replaced card is dropped
    // Only the new card is in the window.
    EXPECT_EQ(findItems(second->contentItem(), QStringLiteral("closeButton")).size(), 1);
}

TEST_F(PanelReuse, EveryOpeningIsMeasuredPlacedAndSizedAfresh) {
    PhraseLookup many;
    for (int i = 0; i < 60; ++i) {
        many.phrase += "學";
        many.chars.push_back({"學", {"học"}, std::string("bắt chước")});
    }
    const PhraseLookup message{"Không có chữ Hán trong vùng chọn.", {}, {}, {}};
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    struct Step {
        const char* name;
        PhraseLookup result;
        QPointF pointer;
        bool closeFirst;
    };
    const std::vector<Step> steps{
        {"a tall card", many, {100, 100}, false},
        {"a message near the bottom right corner",
         message,
         {screen.right() - 5.0, screen.bottom() - 5.0},
         true},
        {"a tall card again, replacing the open message", many, {400, 300}, false},
        {"a small card, replacing the tall one", hoc(), {50, 60}, false},
    };
    for (const Step& step : steps) {
        if (step.closeFirst) popup.close();
        pointer = step.pointer;
        popup.show(step.result, {}, {}, [] {});
        KeyablePanel* panel = shownAndActive();
        ASSERT_NE(panel, nullptr) << step.name;
        const QRect expected = expectedGeometry();
        for (int i = 0; i < 100 && panel->geometry() != expected; ++i)
            turnEventLoop(10);
        EXPECT_EQ(panel->geometry(), expected) << step.name;
        EXPECT_EQ(popup.card()->size(), QSizeF(expected.size())) << step.name;
        EXPECT_TRUE(screen.contains(panel->geometry())) << step.name;
    }
}

TEST_F(PanelReuse, EscFocusLossAndTheCloseButtonCloseEveryOpening) {
    QWindow elsewhere; // a click into another window
    elsewhere.resize(100, 100);
    for (int round = 0; round < 2; ++round) {
        popup.show(soHoc(), {}, {}, [] {});
        KeyablePanel* panel = shownAndActive();
        ASSERT_NE(panel, nullptr);
        QTest::keyClick(panel, Qt::Key_Escape);
        EXPECT_EQ(popup.panel(), nullptr) << round;
        EXPECT_FALSE(panel->isVisible()) << round;

        popup.show(hoc(), {}, {}, [] {});
        ASSERT_EQ(shownAndActive(), panel);
        elsewhere.show();
        elsewhere.requestActivate();
        for (int i = 0; i < 200 && popup.panel(); ++i)
            turnEventLoop(10);
        EXPECT_EQ(popup.panel(), nullptr) << round;
        EXPECT_FALSE(panel->isVisible()) << round;
        elsewhere.hide();

        popup.showReverse(thanh());
        ASSERT_EQ(shownAndActive(), panel);
        click(item(QStringLiteral("closeButton")));
        EXPECT_EQ(popup.panel(), nullptr) << round;
        EXPECT_EQ(popup.card(), nullptr) << round;
    }
}

TEST_F(PanelReuse, ANewCardStartsFresh) {
    TMService::Completion pending;
    auto translate = [&pending](const QString&, TMService::Completion done) {
        pending = std::move(done);
    };
    auto show = [&] {
        popup.show(soHoc(), {}, translate, [] {});
        ASSERT_NE(shownAndActive(), nullptr);
    };

    show();
    click(findItems(popup.card(), QStringLiteral("editButton")).value(1));
    ASSERT_EQ(cardModel()->editingIndex(), 1);
    show();
    EXPECT_EQ(cardModel()->editingIndex(), std::nullopt);
    for (QQuickItem* field : findItems(popup.card(), QStringLiteral("readingsField")))
        EXPECT_FALSE(field->isVisible());

    click(findItems(popup.card(), QStringLiteral("strokeButton")).value(0));
    ASSERT_EQ(cardModel()->body(), PopupModel::Body::StrokePanel);
    show();
    EXPECT_EQ(cardModel()->body(), PopupModel::Body::Rows);
    EXPECT_EQ(item(QStringLiteral("strokeOrderView")), nullptr);

    click(item(QStringLiteral("translateButton")));
    ASSERT_EQ(cardModel()->aiStateName(), QStringLiteral("loading"));
    TMService::Completion earlier = std::move(pending);
    click(item(QStringLiteral("addToStudyButton")));
    ASSERT_TRUE(cardModel()->addedToStudy());
    show();
    EXPECT_EQ(cardModel()->aiStateName(), QStringLiteral("idle"));
    EXPECT_FALSE(cardModel()->showTranslation());
    EXPECT_FALSE(cardModel()->addedToStudy());
    EXPECT_EQ(item(QStringLiteral("statusText")), nullptr);
    // The earlier card's reply reaches nothing.
    earlier(TMService::Result::translated(QStringLiteral("toán học")));
    turnEventLoop(20);
    EXPECT_EQ(cardModel()->aiStateName(), QStringLiteral("idle"));

    // A card takes the language current when it is built.
    EXPECT_EQ(item(QStringLiteral("copyAmButton"))->property("text").toString(),
              QStringLiteral("Copy âm"));
    language.setLang(AppLanguage::en);
    show();
    EXPECT_EQ(item(QStringLiteral("copyAmButton"))->property("text").toString(),
              QStringLiteral("Copy reading"));
    language.setLang(AppLanguage::vi);
}

namespace {

// What each frame of a window showed: the cards in it as the frame took in the items. Noted
// while the frame synchronises, when the items hold still even with a render thread.
class FrameLog {
public:
    explicit FrameLog(KeyablePanel& panel) : m_panel(panel) {
        m_connection = QObject::connect(
            &panel, &QQuickWindow::afterSynchronizing, &panel,
            [this] {
                QList<QQuickItem*> cards;
                for (QQuickItem* child : m_panel.contentItem()->childItems())
                    if (child->isVisible() && child->property("model").isValid())
                        cards.push_back(child);
                frames.push_back(cards);
                geometries.push_back(m_panel.geometry());
            },
            Qt::DirectConnection);
    }
    ~FrameLog() { QObject::disconnect(m_connection); }

    std::vector<QList<QQuickItem*>> frames;
    std::vector<QRect> geometries;

private:
    KeyablePanel& m_panel;
    QMetaObject::Connection m_connection;
};

} // namespace

TEST_F(PanelReuse, ALongCardOpensOnTheFrameAfterTheWindowsAndReplacesAtOnce) {
    popup.show(hoc(), {}, {}, [] {});
    KeyablePanel* panel = shownAndActive();
    ASSERT_NE(panel, nullptr);
    popup.close();
    turnEventLoop(50);

    // Into the closed window: the window is placed and draws a frame without the card, and
    // the card comes in with the next one.
    {
        FrameLog log(*panel);
        pointer = {300, 200};
        popup.show(longLookup(1024, 0), {}, {}, [] {});
        ASSERT_EQ(shownAndActive(), panel);
        for (int i = 0; i < 100 && (log.frames.empty() || log.frames.back().isEmpty()); ++i)
            turnEventLoop(10);
        ASSERT_GE(log.frames.size(), 2u);
        EXPECT_TRUE(log.frames[0].isEmpty());
        EXPECT_EQ(log.geometries[0], expectedGeometry());
        // The window's own first frames may be several (an exposure, a move); after them, every
        // frame shows the card.
        std::size_t empty = 0;
        while (empty < log.frames.size() && log.frames[empty].isEmpty())
            ++empty;
        ASSERT_LT(empty, log.frames.size());
        for (std::size_t i = empty; i < log.frames.size(); ++i)
            EXPECT_EQ(log.frames[i], QList<QQuickItem*>{popup.card()}) << i;
        const qreal tallest = 0.72 * QGuiApplication::primaryScreen()->availableGeometry().height();
        EXPECT_EQ(panel->height(), static_cast<int>(std::ceil(tallest)));
    }

    // Into the open window: every frame shows one card, the old one until the new one is
    // ready and then the new one, and the window stays open throughout.
    QQuickItem* const old = popup.card();
    int hidden = 0;
    QObject::connect(panel, &QWindow::visibleChanged, panel, [&hidden](bool v) { hidden += !v; });
    FrameLog log(*panel);
    popup.show(longLookup(1024, 1024), {}, {}, [] {});
    for (int i = 0; i < 5000 && popup.isMakingCard(); ++i) {
        panel->update(); // a frame at every turn, as an animation or a hover would ask
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(popup.isMakingCard());
    ASSERT_TRUE(waitForFrame(*panel));
    ASSERT_GE(log.frames.size(), 3u);
    std::size_t switched = 0;
    while (switched < log.frames.size() && log.frames[switched] == QList<QQuickItem*>{old})
        ++switched;
    EXPECT_GE(switched, 2u) << "the old card stays while the new one is made";
    for (std::size_t i = switched; i < log.frames.size(); ++i)
        EXPECT_EQ(log.frames[i], QList<QQuickItem*>{popup.card()}) << i;
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(panel->geometry(), expectedGeometry());
}

TEST_F(PanelReuse, PrepareDrawsTheWindowOutOfSightAndLeavesItAsBefore) {
    popup.prepare();
    KeyablePanel* panel = popup.panelWindow();
    ASSERT_NE(panel, nullptr);
    int frames = 0;
    bool seen = false;
    QObject::connect(panel, &QQuickWindow::frameSwapped, panel, [&] { ++frames; });
    for (int i = 0; i < 800 && !(seen && !panel->isVisible()); ++i) {
        if (panel->isVisible()) {
            seen = true;
            EXPECT_FALSE(
                QGuiApplication::primaryScreen()->geometry().intersects(panel->geometry()));
            EXPECT_TRUE(panel->flags().testFlag(Qt::BypassWindowManagerHint));
            EXPECT_FALSE(panel->isActive());
        }
        turnEventLoop(10);
    }
    EXPECT_TRUE(seen);
    EXPECT_GT(frames, 0);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->flags().testFlag(Qt::BypassWindowManagerHint));
    EXPECT_EQ(popup.panel(), nullptr);
    EXPECT_EQ(popup.card(), nullptr);
    EXPECT_TRUE(findItems(panel->contentItem(), QStringLiteral("closeButton")).isEmpty());

    popup.show(soHoc(), {}, {}, [] {});
    EXPECT_EQ(shownAndActive(), panel);
    EXPECT_EQ(panel->geometry(), expectedGeometry());
}

TEST_F(PanelReuse, OneWebViewServesEveryStrokeViewOfThePanel) {
    popup.prepare();
    ASSERT_NE(popup.panelWindow(), nullptr);
    EXPECT_FALSE(popup.panelWindow()->isVisible());
    EXPECT_EQ(engine.strokeWebViews().viewCount(), 1);

    popup.show(hoc(), {}, {}, [] {});
    ASSERT_NE(shownAndActive(), nullptr);
    QPointer<QObject> web = strokeWeb();
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(pageCharacter(web, QStringLiteral("學")), QStringLiteral("學"));

    popup.close();
    popup.show(so(), {}, {}, [] {});
    // The previous character does not show while the new page loads.
    EXPECT_EQ(web->property("opacity").toReal(), 0.0);
    ASSERT_NE(shownAndActive(), nullptr);
    EXPECT_EQ(strokeWeb(), web.data());
    EXPECT_EQ(pageCharacter(web, QStringLiteral("數")), QStringLiteral("數"));
    EXPECT_EQ(web->property("opacity").toReal(), 1.0);

    // The stroke panel of a character among several, in a card that replaced the open one.
    popup.show(soHoc(), {}, {}, [] {});
    ASSERT_NE(shownAndActive(), nullptr);
    click(findItems(popup.card(), QStringLiteral("strokeButton")).value(1));
    EXPECT_EQ(strokeWeb(), web.data());
    EXPECT_EQ(pageCharacter(web, QStringLiteral("學")), QStringLiteral("學"));
    EXPECT_EQ(engine.strokeWebViews().viewCount(), 1);
}

TEST_F(PanelReuse, StrokeViewsOfTwoWindowsShareOnePageProcess) {
    popup.show(hoc(), {}, {}, [] {});
    ASSERT_NE(shownAndActive(), nullptr);
    ASSERT_EQ(pageCharacter(strokeWeb(), QStringLiteral("學")), QStringLiteral("學"));

    // Another window with a stroke view of its own, as the study window has.
    QQuickView other(&engine, nullptr);
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Vesko.Ui\nStrokeOrderView { side: 200; character: \"數\" }",
        QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_NE(view, nullptr);
    other.resize(200, 240);
    view->setParentItem(other.contentItem());
    other.show();
    ASSERT_TRUE(waitForFrame(other));
    QObject* otherWeb = view->property("webView").value<QObject*>();
    ASSERT_NE(otherWeb, nullptr);
    EXPECT_NE(otherWeb, strokeWeb());
    EXPECT_EQ(pageCharacter(otherWeb, QStringLiteral("數")), QStringLiteral("數"));
    EXPECT_EQ(engine.strokeWebViews().viewCount(), 2);

    EXPECT_EQ(rendererCount(processTree(getpid())), 1);
    view.reset();
}

TEST_F(PanelReuse, TheHeapAClosedPanelFreedGoesBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#endif
    popup.show(hoc(), {}, {}, [] {});
    ASSERT_NE(shownAndActive(), nullptr);

    // 48 MiB in small blocks, freed while the panel is open, under one block that stays: the
    // top of the heap is in use, so the heap cannot shrink by itself.
    constexpr std::size_t block = 512;
    constexpr long long mib = 1024 * 1024;
    std::vector<char*> blocks(48 * mib / block);
    for (char*& b : blocks) {
        b = static_cast<char*>(std::malloc(block));
        std::memset(b, 1, block);
    }
    char* const above = static_cast<char*>(std::malloc(block));
    std::memset(above, 1, block);
    for (char* b : blocks)
        std::free(b);
    const long long before = residentBytes();

    popup.close();
    long long returned = 0;
    for (int i = 0; i < 300 && returned < 40 * mib; ++i) {
        turnEventLoop(10);
        returned = before - residentBytes();
    }
    EXPECT_GE(returned, 40 * mib) << returned / mib << " MiB came back";
    std::free(above);
}
