#pragma once
// What every client test needs: one QCoreApplication with test-mode standard paths and a
// temporary home, settings of its own, and a way to turn the event loop until something happens.

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace vesko::test {

// Creates the application once per process (HOME and XDG dirs moved to a temporary folder
// first, so nothing of the user's is read or written).
void ensureApp();

// The temporary home of this process.
QString tempHome();

// Settings in a fresh INI file of the temporary home, pointing the clients at `baseURL`.
std::unique_ptr<QSettings> makeSettings(const QString& baseURL);

// Turns the event loop until `done` holds or `timeout` passes; true when `done` held.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Turns the event loop for `duration`.
void spin(std::chrono::milliseconds duration);

} // namespace vesko::test
