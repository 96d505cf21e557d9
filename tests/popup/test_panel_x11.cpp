// The panel on a real X server (an Xvfb of this program's own) without a compositing manager,
// and with a stand-in for one: what the screen shows at the panel's corners.

#include "ViewSupport.h"
#include "support/SampleLookups.h"

#include "platform/fake/FakeUserDefaults.h"
#include "platform/qt/QtClipboard.h"
#include "popup/KeyablePanel.h"
#include "popup/PopupController.h"
#include "ui/Localization.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QQuickItem>
#include <QScreen>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace vesko;

namespace {

// Owns the compositing manager's selection of screen 0 for as long as it lives, as a
// compositing manager does (it draws nothing).
class CompositorStandIn {
public:
    CompositorStandIn() : m_display(XOpenDisplay(nullptr)) {
        if (!m_display) return;
        m_window =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        const Atom selection = XInternAtom(m_display, "_NET_WM_CM_S0", False);
        XSetSelectionOwner(m_display, selection, m_window, CurrentTime);
        m_owns = XGetSelectionOwner(m_display, selection) == m_window;
        XSync(m_display, False);
    }
    ~CompositorStandIn() {
        if (!m_display) return;
        XDestroyWindow(m_display, m_window); // the selection goes with its window
        XCloseDisplay(m_display);
    }
    CompositorStandIn(const CompositorStandIn&) = delete;
    CompositorStandIn& operator=(const CompositorStandIn&) = delete;

    bool owns() const { return m_owns; }

private:
    Display* m_display;
    Window m_window = 0;
    bool m_owns = false;
};

class PanelOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        popup.pointerPosition = [] { return QPointF(200, 150); };
    }
    void TearDown() override {
        popup.close();
        turnEventLoop(20);
    }

    // What the screen shows where the open panel is, once the card has been drawn there.
    QImage onScreen() {
        KeyablePanel* panel = popup.panel();
        EXPECT_NE(panel, nullptr);
        if (!panel || !waitForFrame(*panel)) return {};
        const QRect area = panel->geometry();
        const QPoint middle(area.width() / 2, area.height() / 2);
        QImage shot;
        // The root window's pixels are what a screen without a compositor shows.
        for (QDeadlineTimer deadline(5000); !deadline.hasExpired(); turnEventLoop(50)) {
            shot = QGuiApplication::primaryScreen()
                       ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                       .toImage();
            if (!shot.isNull() && shot.pixelColor(middle) != QColor(Qt::black)) break;
        }
        return shot;
    }

    FakeUserDefaults defaults;
    Localization language{defaults};
    UiEngine engine{language};
    QtClipboard clipboard{QGuiApplication::clipboard()};
    PopupController popup{engine, clipboard};
};

// Equal within a few steps per channel: the corners are flat colour, but scaling and dithering
// may move a value a little.
::testing::AssertionResult near(const QColor& seen, const QColor& wanted) {
    constexpr int tolerance = 6;
    if (std::abs(seen.red() - wanted.red()) <= tolerance &&
        std::abs(seen.green() - wanted.green()) <= tolerance &&
        std::abs(seen.blue() - wanted.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << seen.name().toStdString() << " where "
                                         << wanted.name().toStdString() << " was wanted";
}

} // namespace

TEST_F(PanelOnX11, WithoutACompositorTheCornersShowTheCard) {
    struct Case {
        const char* name;
        std::function<void()> show;
        QColor left; // the colour at the two left corners: the spine's, or the card's
    };
    ReverseLookup thanh;
    thanh.query = "thanh";
    thanh.syllables = {{"thanh", {{"清", {"thanh"}, std::string("trong")}}}};
    const std::vector<Case> cases{
        {"a lookup", [&] { popup.show(test::soHoc(), {}, {}, [] {}); }, Palette::seal()},
        {"a message",
         [&] {
             popup.show(PhraseLookup{"Không có chữ Hán.", {}, {}, {}});
         },
         Palette::card()},
        {"a reverse lookup", [&] { popup.showReverse(thanh); }, Palette::seal()},
    };
    for (const Case& c : cases) {
        c.show();
        const QImage shot = onScreen();
        ASSERT_FALSE(shot.isNull()) << c.name;
        // Two pixels in from each corner: inside the 1-pixel outline, where a corner rounded
        // to radius 14 would leave the window's transparent (on this screen black) background.
        const int r = shot.width() - 3;
        const int b = shot.height() - 3;
        EXPECT_TRUE(near(shot.pixelColor(2, 2), c.left)) << c.name << ", top left";
        EXPECT_TRUE(near(shot.pixelColor(2, b), c.left)) << c.name << ", bottom left";
        EXPECT_TRUE(near(shot.pixelColor(r, 2), Palette::card())) << c.name << ", top right";
        EXPECT_TRUE(near(shot.pixelColor(r, b), Palette::card())) << c.name << ", bottom right";
        popup.close();
        turnEventLoop(20);
    }
}

TEST_F(PanelOnX11, EachPanelFollowsACompositorThatStartsOrStops) {
    auto corners = [this] {
        popup.show(test::soHoc(), {}, {}, [] {});
        return popup.card()->property("cornerRadius").toReal();
    };
    EXPECT_EQ(corners(), 0);
    EXPECT_EQ(popup.panel()->color().alpha(), 255);
    {
        CompositorStandIn compositor;
        ASSERT_TRUE(compositor.owns());
        EXPECT_EQ(corners(), 14);
        EXPECT_EQ(popup.panel()->color().alpha(), 0);
    }
    EXPECT_EQ(corners(), 0);
    EXPECT_EQ(popup.panel()->color().alpha(), 255);
}
