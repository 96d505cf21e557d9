// Sessions where global keys and synthetic input are impossible: no DISPLAY (pure Wayland), a
// DISPLAY that leads nowhere, and an X server without XTEST. Every facility must answer
// "unavailable" without crashing.
#include "platform/Platform.h"

#include "XvfbServer.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vesko {
namespace {

std::string g_noXTestDisplay;

struct Session {
    const char* name;
    std::optional<std::string> display; // none: DISPLAY unset
};

void enter(const Session& session) {
    if (session.display)
        setenv("DISPLAY", session.display->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

TEST(PlatformUnavailable, NothingGrabsNothingPostsNothingCrashes) {
    const Session sessions[] = {
        {"pure Wayland", std::nullopt},
        {"empty DISPLAY", std::string()},
        {"unreachable display", std::string(":4242")},
    };
    for (const Session& session : sessions) {
        SCOPED_TRACE(session.name);
        enter(session);
        PlatformServices platform = createNativePlatform();
        EXPECT_FALSE(platform.trust->isTrusted());
        EXPECT_FALSE(platform.keys->postCopyChord());
        EXPECT_FALSE(platform.primarySelection->request());
        EXPECT_EQ(platform.primarySelection->poll(), PrimarySelection::Answer::noText);
        EXPECT_EQ(platform.modifiers->heldCarbonModifiers(), 0u);
        EXPECT_EQ(platform.keyboardLayout->character(0), std::nullopt);
        EXPECT_FALSE(platform.hotkeys->installHandler([] {}));
        EXPECT_FALSE(platform.hotkeys->registerHotKey(2, 0x800));
        platform.hotkeys->unregisterHotKey();
        platform.hotkeys->removeHandler();
        // The application's own keys need no X server.
        ASSERT_TRUE(platform.keyMonitor);
        EXPECT_TRUE(
            platform.keyMonitor->addLocalKeyDownMonitor([](const KeyDown&) { return false; }));
    }
}

TEST(PlatformUnavailable, AnXServerWithoutXTestIsNotTrusted) {
    ASSERT_FALSE(g_noXTestDisplay.empty());
    enter({"no XTEST", g_noXTestDisplay});
    PlatformServices platform = createNativePlatform();
    EXPECT_FALSE(platform.trust->isTrusted());
    EXPECT_FALSE(platform.keys->postCopyChord());
    // The keyboard itself is still there to ask.
    EXPECT_EQ(platform.keyboardLayout->character(0), QString("a"));
}

} // namespace
} // namespace vesko

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    vesko::test::XvfbServer server({"-extension", "XTEST"});
    const std::string error = server.start();
    if (error.empty()) vesko::g_noXTestDisplay = server.display();
    // Qt itself runs without any display, as it would in a Wayland-only session.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("WAYLAND_DISPLAY", "wayland-vesko-test", 1);
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    server.stop();
    return result;
}
