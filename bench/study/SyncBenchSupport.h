#pragma once
// What the sync benchmarks share: a Qt application in a private home, an event-loop wait and
// a new access token.

#include "../../tests/server/ServiceProcess.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QStandardPaths>

#include <filesystem>
#include <functional>
#include <string>

namespace vesko::bench {

// Runs the event loop until `done` or the time-out.
inline void waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The application of the benchmark program, with HOME, the settings and the session bus inside
// `home`, so that nothing reaches the user's own files.
inline void startApplication(const std::filesystem::path& home, const char* programName) {
    const QByteArray dir = QByteArray::fromStdString(home.string());
    qputenv("HOME", dir);
    qputenv("XDG_CONFIG_HOME", dir + "/config");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "/no-bus");
    QStandardPaths::setTestModeEnabled(true);
    static int argc = 1;
    static std::string name;
    name = programName;
    static char* argv[] = {name.data(), nullptr};
    new QCoreApplication(argc, argv);
}

// A new access token for `account` from the service's own command.
inline std::string createToken(const std::string& serviceDb, const std::string& account) {
    return vesko::test::runServiceLine(
        {"token", "create", "--db", serviceDb, "--account", account});
}

} // namespace vesko::bench
