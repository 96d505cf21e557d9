/*
 * Gives tests a QCoreApplication and settings files inside one temporary home, and lets them wait
 * while events are still delivered. `ensureApp` must come before the waiting helpers and before
 * anything that looks up a user folder, because it redirects the environment first and creates the
 * application last.
 */
#include "TestApp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

namespace vesko::test {

namespace {

QTemporaryDir& home() {
    static QTemporaryDir dir;
    return dir;
}

} // namespace

void ensureApp() {
    if (QCoreApplication::instance()) return;
    const QByteArray path = home().path().toUtf8();
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/config");
    qputenv("XDG_DATA_HOME", path + "/data");
    qputenv("XDG_CACHE_HOME", path + "/cache");
    // No session bus: the keychain cannot answer with a token of the real user.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path + "/no-bus");
    QStandardPaths::setTestModeEnabled(true);
    // QCoreApplication keeps references to argc and argv for its whole life, so they must outlive
    // this function.
    static int argc = 1;
    static char name[] = "vesko-web-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

QString tempHome() {
    return home().path();
}

std::unique_ptr<QSettings> makeSettings(const QString& baseURL) {
    const QString file =
        home().path() + "/settings-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".ini";
    auto settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    settings->setValue("web.baseURL", baseURL);
    // Written out now, so that another QSettings opened on the same file finds the URL.
    settings->sync();
    return settings;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        // The condition is tested before the deadline, so one that already holds succeeds even
        // with a zero timeout.
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void spin(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

} // namespace vesko::test
