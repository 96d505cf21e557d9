/*
 * Checks the panel's size limits and its placement by the pointer as plain arithmetic on given
 * rectangles, without opening a window. Both tests walk a table of cases whose name is printed on
 * failure.
 */
#include "popup/PopupController.h"

#include <gtest/gtest.h>

#include <ostream>

using vesko::PopupController;
using Area = PopupController::ScreenArea;

// Readable failure messages.
void PrintTo(const QSizeF& s, std::ostream* os) {
    *os << s.width() << "x" << s.height();
}
// Both overloads are global because GoogleTest finds them by argument-dependent lookup, through
// the namespace of the Qt types.
void PrintTo(const QPointF& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

// Width stays within 360 to 640 whatever the screen. Height is at least 200 and at most 0.72 of
// the visible height: 1000 gives 720, while 100 gives 72, which the lower bound lifts to 200.
TEST(PanelGeometry, ClampedSize) {
    const QRectF screen(0, 25, 1920, 1000); // visible frame below a 25-pixel top bar
    struct Case {
        const char* name;
        QSizeF natural;
        std::optional<QRectF> visible;
        QSizeF expected;
    };
    const std::vector<Case> cases{
        {"small card is widened and heightened", {300, 100}, screen, {360, 200}},
        {"fits as it is", {500, 400}, screen, {500, 400}},
        {"too wide and too tall", {658, 5000}, screen, {640, 720}},
        {"no screen", {700, 700}, std::nullopt, {640, 648}},
        {"tiny screen: the lower bounds win", {500, 500}, QRectF(0, 0, 300, 100), {500, 200}},
        {"tiny card on a tiny screen", {100, 500}, QRectF(0, 0, 300, 100), {360, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopupController::clampedSize(c.natural, c.visible), c.expected) << c.name;
}

TEST(PanelGeometry, PositionAtMouse) {
    const Area main{QRectF(0, 0, 1920, 1080), QRectF(0, 25, 1920, 1015)}; // top bar, bottom dock
    const Area right{QRectF(1920, 0, 1280, 1024), QRectF(1920, 0, 1280, 1024)};
    // The 0 passed to positionAtMouse below is an index into this list, the screen used when none
    // holds the pointer.
    const std::vector<Area> screens{main, right};
    struct Case {
        const char* name;
        QPointF pointer;
        QSizeF size;
        QPointF expected;
    };
    // The limits apply in a different order on each axis. Vertically the top wins: 1040 - 1200 - 8
    // = -168 is raised to 25 + 8 = 33. Horizontally the right edge wins: 1920 - 2000 - 8 = -88
    // stays negative.
    const std::vector<Case> cases{
        {"12 right of and 12 below the pointer", {500, 400}, {640, 500}, {512, 412}},
        {"near the right edge: 8 inside", {1900, 400}, {640, 500}, {1920 - 640 - 8, 412}},
        {"near the bottom: 8 above the dock", {500, 1030}, {640, 500}, {512, 1040 - 500 - 8}},
        {"near the top-left corner: 8 inside, below the bar", {0, 0}, {640, 500}, {12, 33}},
        {"taller than the screen: the top stays visible", {500, 900}, {640, 1200}, {512, 33}},
        {"wider than the screen: the right edge stays inside",
         {100, 100},
         {2000, 500},
         {1920 - 2000 - 8, 112}},
        {"on the second screen", {2000, 100}, {640, 500}, {2012, 112}},
        {"on the boundary: the screen to the right", {1920, 100}, {640, 500}, {1932, 112}},
        {"off every screen: the main one", {-500, -500}, {640, 500}, {8, 33}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopupController::positionAtMouse(c.pointer, c.size, screens, 0), c.expected)
            << c.name;

    // With no screen there is not even the offset of 12.
    EXPECT_EQ(PopupController::positionAtMouse({5, 6}, {640, 500}, {}, std::nullopt), QPointF(5, 6))
        << "without any screen the panel sits at the pointer";
}
