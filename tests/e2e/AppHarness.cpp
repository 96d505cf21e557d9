/*
 * Sets up the world the end-to-end tests run in and drives the application inside it.
 * runWithApplication prepares the display, the home folder and the environment, then constructs
 * QApplication and runs the body. Inside that body, start brings up the service, puts its address
 * and token where the application reads them, and launches the delegate; stop takes the delegate
 * down again. lookUp needs a successful start, since it goes through both the client and the
 * delegate. No function here calls exec(): events are handled while waitFor or settle polls.
 */
#include "AppHarness.h"

#include "XvfbServer.h"

#include "platform/web/WebSettings.h"
#include "popup/PopupController.h"
#include "ui/Localization.h"
#include "ui/StrokeDataScheme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QSettings>
#include <QThread>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace vesko::e2e {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        // The condition is tested before the clock, so one that already holds returns true at
        // once, without handling an event.
        if (t.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns as soon as nothing is pending, so without this pause the wait
        // would spin.
        QThread::msleep(2);
    }
    return true;
}

void settle(std::chrono::milliseconds duration) {
    waitFor([] { return false; }, duration);
}

int runWithApplication(int argc, char** argv, const std::function<int()>& body) {
    // Declared first and so destroyed last: the display outlives the QApplication in the inner
    // block.
    vesko::test::XvfbServer xvfb;
    if (std::string err = xvfb.start(); !err.empty()) {
        std::fprintf(stderr, "cannot start Xvfb: %s\n", err.c_str());
        return 1;
    }
    // mkdtemp replaces the X's in place, so this must be a writable array, and `home` points into
    // it.
    char homeTemplate[] = "/tmp/vesko-e2e-home-XXXXXX";
    const char* home = mkdtemp(homeTemplate);
    if (!home) return 1;
    const std::string h(home);
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").c_str(), 1);
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    // Chromium refuses to start as root while its sandbox is on.
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    // No desktop keyring or notification service: the token comes from the environment.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");

    vesko::StrokeDataScheme::registerScheme();
    // Qt WebEngine has to be initialized before the application object exists.
    QtWebEngineQuick::initialize();
    int rc = 0;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Vesko"));
        QApplication::setApplicationName(QStringLiteral("Vesko"));
        QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
        // Tests close panels and windows while they run; closing the last one must not ask the
        // application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        rc = body();
    }
    std::error_code ec;
    // With an error_code a failed removal does not throw, and the body's result is still returned.
    std::filesystem::remove_all(h, ec);
    return rc;
}

AppHarness::AppHarness() : serviceDb(dir.path() / "service.sqlite") {}

AppHarness::~AppHarness() {
    stop();
}

QString AppHarness::realDictionary() {
    return QStringLiteral(VESKO_TEST_RESOURCE_DIR "/dict.sqlite");
}

std::string AppHarness::start(const QString& dictionaryPath,
                              const std::optional<QString>& supportPath) {
    service = std::make_unique<vesko::test::ServiceProcess>(serviceDb);
    auto token = vesko::test::runService({"token", "create", "--db", serviceDb.string()});
    if (token.exitCode != 0) return "token create failed";
    std::string t = token.out;
    // The command's output may end in a line break, which would become part of the token: "abc\n"
    // is stored as "abc".
    t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == '\n' || c == '\r'; }),
            t.end());
    qputenv("VESKO_ACCESS_TOKEN", QByteArray::fromStdString(t));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(service->port());
    QSettings& settings = WebSettings::userSettings();
    settings.setValue(QString::fromLatin1(WebSettings::baseURLKey), base);
    settings.setValue(QString::fromLatin1(WebSettings::strokeDataBaseURLKey), base);
    settings.sync();
    Localization::shared().setLang(AppLanguage::vi);

    if (!client.start()) return "the selection client did not start";
    if (!owner.start()) return "the clipboard owner did not start";
    platform = createNativePlatform();
    AppDelegate::Environment env;
    env.dictionaryPath = dictionaryPath;
    env.applicationSupportPath =
        supportPath.value_or(QString::fromStdString(support.path().string()));
    env.alert = [this](const QString& m, const QString&) { alerts << m; };
    env.about = env.alert;
    app = std::make_unique<AppDelegate>(platform, notifications, env);
    app->applicationDidFinishLaunching();
    return {};
}

void AppHarness::stop() {
    // The tests turn the event loop without running it, so what was deleted later (the panels
    // closed so far, with their web views) is still there: it goes now, while the engine it was
    // made in still exists, rather than at exit, when a late answer of its web page would reach
    // an engine that is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
    // The second pass deletes what the delegate's own destruction left for later. On a repeated
    // stop(), as from the destructor after TearDown, app is already null and reset() does nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qunsetenv("VESKO_ACCESS_TOKEN");
}

QObject* AppHarness::lookUp(const QString& text) {
    // The open panel goes first: closing it after the field took the focus would move it.
    app->popup().close();
    if (!client.showField(text)) return nullptr;
    // This is the default hot key, so lookUp finds no panel once a test has recorded another one.
    keys.tap({"Alt_L", "d"});
    if (!waitFor([this] { return app->popup().card() != nullptr; })) return nullptr;
    return app->popup().card()->property("model").value<QObject*>();
}

} // namespace vesko::e2e
