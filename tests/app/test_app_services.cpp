// The update check's verdicts and the notification service client against a private bus.

#include "app/UpdaterService.h"
#include "platform/notify/FreedesktopNotifications.h"
#include "ui/Localization.h"

#include "../support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimeZone>
#include <QVariantMap>

#include <cstdlib>
#include <functional>
#include <vector>

namespace vesko {
namespace {

using Outcome = UpdateController::Outcome;

// Checks the verdict for newer, equal, older and malformed feeds, then the text shown for two of
// the verdicts.
TEST(UpdateCheck, ComparesTheFeedWithTheRunningVersion) {
    struct Row {
        const char* feed;
        const char* running;
        Outcome outcome;
    };
    // The 0.1.10 row needs a comparison by number: as text, "0.1.10" sorts before "0.1.9" and the
    // update would be missed. An equal or older feed counts as up to date, while an empty,
    // non-string or absent version, a top-level array and invalid JSON all count as failed.
    const std::vector<Row> rows{
        {R"({"version":"0.2.0","url":"https://example.org/v"})", "0.1.0", Outcome::available},
        {R"({"version":"0.1.10"})", "0.1.9", Outcome::available},
        {R"({"version":"0.1.0","url":""})", "0.1.0", Outcome::upToDate},
        {R"({"version":"0.0.9"})", "0.1.0", Outcome::upToDate},
        {R"({"version":""})", "0.1.0", Outcome::failed},
        {R"({"version":3})", "0.1.0", Outcome::failed},
        {R"({"url":"x"})", "0.1.0", Outcome::failed},
        {R"(["0.2.0"])", "0.1.0", Outcome::failed},
        {"not json", "0.1.0", Outcome::failed},
    };
    for (const Row& r : rows) {
        auto result =
            UpdateController::evaluate(QByteArray(r.feed), QString::fromLatin1(r.running));
        EXPECT_EQ(result.outcome, r.outcome) << r.feed;
    }
    auto available = UpdateController::evaluate(
        R"({"version":"0.2.0","url":"https://example.org/v"})", QStringLiteral("0.1.0"));
    // The messages come from the shared localization, so the language is set to match the English
    // literals and switched to Vietnamese afterwards for whatever runs later in this process.
    Localization::shared().setLang(AppLanguage::en);
    EXPECT_EQ(UpdateController::message(available),
              QStringLiteral("Version 0.2.0 is available.\nhttps://example.org/v"));
    // A default-constructed result reads as a failed check.
    EXPECT_EQ(UpdateController::message({}), QStringLiteral("Could not check for updates."));
    Localization::shared().setLang(AppLanguage::vi);
}

// The next firing is strictly later than the given time: 19:59 gives 20:00 the same day, but
// exactly 20:00 gives 20:00 tomorrow, so a reminder that has just fired is not scheduled again for
// the same moment.
TEST(DailyReminder, NextFiringIsTheNextLocalHour) {
    const QTimeZone zone("Asia/Ho_Chi_Minh");
    // The explicit zone keeps the expected times independent of the machine's own.
    auto at = [&](int h, int m) { return QDateTime(QDate(2026, 12, 18), QTime(h, m), zone); };
    EXPECT_EQ(FreedesktopNotifications::nextDailyFire(at(9, 0), 20), at(20, 0));
    EXPECT_EQ(FreedesktopNotifications::nextDailyFire(at(19, 59), 20), at(20, 0));
    EXPECT_EQ(FreedesktopNotifications::nextDailyFire(at(20, 0), 20), at(20, 0).addDays(1));
    EXPECT_EQ(FreedesktopNotifications::nextDailyFire(at(23, 30), 20), at(20, 0).addDays(1));
}

// A stand-in for the desktop's notification service, on a bus of the test's own.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        uint replacesId;
        QString summary;
        QString body;
    };
    std::vector<Call> calls;
    bool refuse = false; // answer every call with an error

public slots:
    // The parameter types have to match the arguments of the D-Bus call, or Qt does not dispatch
    // it to this slot. The call is recorded before any refusal, so refused calls are counted too.
    uint Notify(const QString&, uint replacesId, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int) {
        calls.push_back({replacesId, summary, body});
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("too many"));
            // The error has already been sent as the reply; this value merely satisfies the return
            // type.
            return 0;
        }
        // A replacement keeps its id, while a new notification gets the next one: the counter
        // starts at 40 and is incremented first, so the first id is 41.
        return replacesId ? replacesId : ++m_next;
    }

private:
    uint m_next = 40;
};

// Client and fake server share this thread, so their messages move only while events are
// processed; a plain sleep would stall both. Gives up after about five seconds. The condition is
// evaluated once more for the result, so it must be repeatable.
bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Takes one client through the service being absent, present and refusing, in that order; the
// later steps rely on the ids and calls left by the earlier ones.
TEST(Notifications, AreRefusedWithoutTheServiceAndReplacedByIdentifier) {
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"),
               QStringLiteral("--print-address=1")});
    // The daemon prints its address once it is listening, so this wait also makes sure that the
    // bus can be reached.
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QByteArray address = bus.readLine().trimmed();
    // Must precede the first use of the session bus, since Qt reads the address when it opens that
    // connection and then keeps it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    FreedesktopNotifications center;
    // Empty means no answer yet, which a plain bool could not tell from a refusal.
    std::optional<bool> granted;
    {
        test::LogCapture capture(QStringLiteral("vesko.notify=true"));
        center.requestAuthorization([&](bool g) { granted = g; });
        ASSERT_TRUE(waitFor([&] { return granted.has_value(); }));
        EXPECT_FALSE(*granted); // nobody serves notifications yet
        const auto lines = capture.lines("vesko.notify");
        ASSERT_EQ(lines.size(), 1u) << capture.text();
        EXPECT_EQ(lines[0].text, "no notifications: no notification service on the session bus");
    }

    FakeNotificationServer server;
    // A separately named connection makes the server a different bus peer from the client.
    QDBusConnection serverBus =
        QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fake-server"));
    // The object is registered before the name, so a client that finds the service also finds
    // something to call.
    ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    // Without the reset, the earlier answer would end the next wait at once. The same client is
    // asked again, which shows that a refusal is not final.
    granted.reset();
    center.requestAuthorization([&](bool g) { granted = g; });
    ASSERT_TRUE(waitFor([&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);

    center.add({QStringLiteral("vesko.launch"), QStringLiteral("Vesko đang chạy"),
                QStringLiteral("a"), std::nullopt});
    ASSERT_TRUE(waitFor([&] { return server.calls.size() == 1; }));
    // The second call can name the first only once the reply with its id has come.
    ASSERT_TRUE(waitFor([&] { return center.shownId(QStringLiteral("vesko.launch")) == 41u; }));
    center.add({QStringLiteral("vesko.launch"), QStringLiteral("Vesko đang chạy"),
                QStringLiteral("b"), std::nullopt});
    // An identifier not shown before, so the call must carry 0 even though another notification is
    // on screen.
    center.add({QStringLiteral("other"), QStringLiteral("t"), QStringLiteral("c"), std::nullopt});
    ASSERT_TRUE(waitFor([&] { return server.calls.size() == 3; }));
    EXPECT_EQ(server.calls[0].replacesId, 0u);
    EXPECT_EQ(server.calls[1].replacesId, 41u); // the same identifier replaces the shown one
    EXPECT_EQ(server.calls[2].replacesId, 0u);
    EXPECT_EQ(server.calls[1].body, QStringLiteral("b"));

    // A call the service refuses is logged by its identifier and the service's error only.
    {
        test::LogCapture capture(QStringLiteral("vesko.notify=true"));
        server.refuse = true;
        // The distinctive title and body would break the exact match below if either reached the
        // log.
        center.add({QStringLiteral("other"), QStringLiteral("secret title"),
                    QStringLiteral("secret body"), std::nullopt});
        ASSERT_TRUE(waitFor([&] { return !capture.lines().empty(); }));
        const auto lines = capture.lines("vesko.notify");
        ASSERT_EQ(lines.size(), 1u) << capture.text();
        EXPECT_EQ(lines[0].text, std::string("other refused by the notification service: "
                                             "org.freedesktop.DBus.Error.AccessDenied too "
                                             "many"));
    }

    // The name and the connection are given up while the daemon is still running, and the daemon
    // is stopped last.
    serverBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
    bus.terminate();
    bus.waitForFinished(3000);
}

} // namespace
} // namespace vesko

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The process, the D-Bus connections and the event loop in the tests need an application
    // object, so it is created before they run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "test_app_services.moc"
