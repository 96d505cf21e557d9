// The process entry: a tray application with no main window.

#include "app/AppDelegate.h"
#include "app/InstanceLock.h"
#include "platform/Logging.h"
#include "platform/Platform.h"
#include "platform/notify/FreedesktopNotifications.h"
#include "platform/web/AccessTokenStore.h"
#include "ui/Localization.h"
#include "ui/StrokeDataScheme.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    // Before anything can start a process that would inherit it.
    vesko::AccessTokenStore::takeFromEnvironment();
    // A statement of the stores that fails is logged (when vesko.store is on) from the start.
    vesko::routeStoreFailures();

    // The settings (and so the UI language) are found by these names, also before the
    // application object exists.
    QApplication::setOrganizationName(QStringLiteral("Vesko"));
    QApplication::setApplicationName(QStringLiteral("Vesko"));

    // One instance per data folder, decided before anything opens a database or the display.
    vesko::InstanceLock instance(vesko::AppDelegate::dataFolder(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    if (instance.acquire() == vesko::InstanceLock::Outcome::heldElsewhere) {
        const QString line = vesko::InstanceLock::alreadyRunningMessage(
            vesko::Localization::shared(), instance.holderPid());
        std::fprintf(stderr, "vesko: %s\n", line.toLocal8Bit().constData());
        return 1;
    }

    // Chromium refuses to start its sandbox as root; only then is it turned off.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Global keys and synthetic input exist only on X11: under a Wayland desktop, Qt would pick
    // its Wayland platform and nothing could be grabbed, so XWayland is used when it is there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The stroke pages' data comes from the app itself, under a scheme of its own that Qt
    // WebEngine must know before the application object exists.
    vesko::StrokeDataScheme::registerScheme();
    QtWebEngineQuick::initialize();

    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(VESKO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    vesko::PlatformServices platform = vesko::createNativePlatform();
    vesko::FreedesktopNotifications notifications;
    vesko::AppDelegate delegate(platform, notifications, vesko::AppDelegate::defaultEnvironment());
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return app.exec();
}
