// The main of the end-to-end tests: an Xvfb of their own, a home folder of their own (so the
// user's settings, keyring and data are never touched), Qt on xcb, and Qt WebEngine set up
// before the application object, as the real entry point does.

#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    vesko::testing::XvfbServer xvfb;
    if (std::string err = xvfb.start(); !err.empty()) {
        std::fprintf(stderr, "cannot start Xvfb: %s\n", err.c_str());
        return 1;
    }
    char homeTemplate[] = "/tmp/vesko-e2e-home-XXXXXX";
    const char* home = mkdtemp(homeTemplate);
    if (!home) return 1;
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (std::string(home) + "/.cache").c_str(), 1);
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");

    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vesko"));
    QApplication::setApplicationName(QStringLiteral("Vesko"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    QApplication::setQuitOnLastWindowClosed(false);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return rc;
}
