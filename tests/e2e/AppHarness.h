#pragma once
// The whole application in this process, as the end-to-end tests and the hot-key benchmark
// run it: a vesko-service of its own with a fresh token, two X clients (one shows the selected
// text, one owns the clipboard the user had before), XTEST for the keyboard, and the
// application delegate launched over the real platform.

#include "ServiceProcess.h"
#include "TestClient.h"
#include "XTestKeyboard.h"

#include "app/AppDelegate.h"
#include "platform/Platform.h"
#include "platform/notify/NotificationCenter.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesko::e2e {

// Turns the event loop until `condition` holds or `timeout` passes.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));
void settle(std::chrono::milliseconds duration);

class RecordingNotifications : public NotificationCenter {
public:
    void requestAuthorization(std::function<void(bool)> done) override { done(true); }
    void add(const NotificationRequest& r) override { added.push_back(r); }
    std::vector<NotificationRequest> added;
};

// Runs `body` on an Xvfb of its own, in a home folder of its own, with Qt on xcb and Qt
// WebEngine set up before the application object, as the real entry point does.
int runWithApplication(int argc, char** argv, const std::function<int()>& body);

class AppHarness {
public:
    AppHarness();
    ~AppHarness();

    // Starts the service, the clients and the application; empty on success, else the reason.
    std::string start(const QString& dictionaryPath, const std::optional<QString>& supportPath);
    void stop();

    // Selects `text` in the client, presses ⌥D and waits for a panel; its card's model or null.
    QObject* lookUp(const QString& text);

    static QString realDictionary();

    vesko::test::UniqueTempDir dir;
    std::filesystem::path serviceDb;
    vesko::test::UniqueTempDir support;
    std::unique_ptr<vesko::test::ServiceProcess> service;
    vesko::test::TestClient client;
    vesko::test::TestClient owner;
    vesko::test::XTestKeyboard keys;
    PlatformServices platform;
    RecordingNotifications notifications;
    std::unique_ptr<AppDelegate> app;
    QStringList alerts;
};

} // namespace vesko::e2e
