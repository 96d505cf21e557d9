/*
 * Wraps a test run in an X server of its own, which comes up before the Qt application and goes
 * down after it.
 */
#include "X11TestMain.h"

#include "XvfbServer.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vesko::test {
namespace {
std::string g_display;
}

const std::string& testDisplay() {
    return g_display;
}

int runTestsOnXvfb(int argc, char** argv, const std::vector<std::string>& xvfbArguments) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    XvfbServer server(xvfbArguments);
    const std::string error = server.start();
    if (!error.empty()) {
        std::fprintf(stderr, "cannot start Xvfb: %s\n", error.c_str());
        return 1;
    }
    g_display = server.display();
    // Set before the QApplication exists, since Qt picks its platform and display while
    // constructing it.
    setenv("DISPLAY", g_display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");

    int result = 0;
    {
        // Destroyed at the end of this block, while the server it is connected to still runs.
        auto app = std::make_unique<QApplication>(argc, argv);
        result = RUN_ALL_TESTS();
    }
    server.stop();
    return result;
}

} // namespace vesko::test
