// The process entry: a tray application with no main window.

#include "app/AppDelegate.h"
#include "platform/Platform.h"
#include "platform/notify/FreedesktopNotifications.h"
#include "platform/web/AccessTokenStore.h"
#include "ui/WebEngineSetup.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    // Before anything can start a process that would inherit it.
    vesko::AccessTokenStore::takeFromEnvironment();
    // A normal run prints nothing; QT_LOGGING_RULES brings the web engine's messages back.
    vesko::quietEngineLog();
    // Global keys and synthetic input exist only on X11: under a Wayland desktop, Qt would pick
    // its Wayland platform and nothing could be grabbed, so XWayland is used when it is there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    vesko::setUpWebEngine();

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vesko"));
    QApplication::setApplicationName(QStringLiteral("Vesko"));
    QApplication::setApplicationVersion(QStringLiteral(VESKO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    vesko::PlatformServices platform = vesko::createNativePlatform();
    vesko::FreedesktopNotifications notifications;
    vesko::AppDelegate delegate(platform, notifications, vesko::AppDelegate::defaultEnvironment());
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return app.exec();
}
