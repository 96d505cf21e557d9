/*
 * Sets up the process for the popup tests, runs them and returns their result. Environment
 * variables come first because Qt reads them while starting, then the URL scheme and Qt WebEngine,
 * then the application.
 */
#include "PopupTestMain.h"

#include "XvfbServer.h"
#include "ui/StrokeDataScheme.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace vesko::test {

int runPopupTests(int argc, char** argv, Display display) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display, so it ends before Xvfb or Qt starts.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    // Settings (UI language, stroke data address) go to a folder of this run only.
    QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8().constData(), 1);
    setenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8().constData(), 1);
    setenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8().constData(), 1);
    // The final 0 keeps flags the caller has already set; the other calls overwrite.
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    // Chromium refuses to start as root with its sandbox on.
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);

    std::unique_ptr<vesko::test::XvfbServer> xvfb;
    if (display == Display::xvfb) {
        xvfb = std::make_unique<vesko::test::XvfbServer>(
            std::vector<std::string>{"-screen", "0", "1280x1024x24"});
        const std::string error = xvfb->start();
        if (!error.empty()) {
            std::fprintf(stderr, "cannot start Xvfb: %s\n", error.c_str());
            return 1;
        }
        setenv("DISPLAY", xvfb->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    // Qt WebEngine accepts custom schemes only before the application object exists.
    vesko::StrokeDataScheme::registerScheme();
    QtWebEngineQuick::initialize();
    int result = 0;
    {
        // QTest's input helpers take the application for a QApplication when widgets are linked.
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    // The application is already destroyed here, so its X connection closes before the server
    // goes.
    if (xvfb) xvfb->stop();
    return result;
}

} // namespace vesko::test
