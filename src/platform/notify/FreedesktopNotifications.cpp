/*
 * Shows notifications by asynchronous D-Bus calls and repeats daily ones with single-shot timers.
 * add() either sends at once through notifyNow() or stores a Daily and arms it; each firing sends
 * and then arms the same entry for its next hour. Replies feed m_shownIds, which later sends under
 * the same identifier read back, so the object needs a running event loop for both timers and
 * replies.
 */
#include "platform/notify/FreedesktopNotifications.h"

#include "platform/Logging.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimeZone>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>

namespace vesko {
namespace {
// Serves as both bus name and interface name in the Notify call.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

FreedesktopNotifications::FreedesktopNotifications(QObject* parent, Clock clock)
    : QObject(parent),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {}

FreedesktopNotifications::~FreedesktopNotifications() = default;

void FreedesktopNotifications::requestAuthorization(std::function<void(bool)> done) {
    // Stays false without a bus, and also when the query fails, since an error reply yields a
    // default value.
    bool granted = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface())
        granted = bus.interface()->isServiceRegistered(kService).value();
    if (!granted)
        qCInfo(lcNotify, "no notifications: %s",
               bus.isConnected() ? "no notification service on the session bus" : "no session bus");
    // Answer from the event loop, as a permission prompt would.
    QTimer::singleShot(0, this, [done = std::move(done), granted] {
        // The timer has this object as context, so the answer is dropped if the object is
        // destroyed first.
        if (done) done(granted);
    });
}

void FreedesktopNotifications::add(const NotificationRequest& request) {
    if (!request.dailyHour) {
        notifyNow(request.identifier, request.title, request.body);
        return;
    }
    auto daily = std::make_shared<Daily>();
    daily->request = request;
    // Keeps QTime(hour, 0) valid: 24 becomes 23 and -3 becomes 0. armDaily() dereferences the hour
    // unchecked, relying on it being set here.
    daily->request.dailyHour = std::clamp(*request.dailyHour, 0, 23);
    daily->timer = std::make_unique<QTimer>();
    daily->timer->setSingleShot(true);
    m_daily.insert(request.identifier, daily); // replaces (and stops) an earlier one
    armDaily(request.identifier);
}

QDateTime FreedesktopNotifications::nextDailyFire(const QDateTime& now, int hour) {
    QDateTime fire(now.date(), QTime(hour, 0), now.timeZone());
    // With hour 9, 08:15 gives today at 09:00, but exactly 09:00:00 gives tomorrow, so a firing on
    // the hour does not pick the same moment again.
    if (fire <= now) fire = QDateTime(now.date().addDays(1), QTime(hour, 0), now.timeZone());
    return fire;
}

void FreedesktopNotifications::armDaily(const QString& identifier) {
    auto it = m_daily.find(identifier);
    if (it == m_daily.end()) return;
    std::shared_ptr<Daily> daily = *it;
    QDateTime now = m_clock();
    qint64 ms = std::max<qint64>(1000, now.msecsTo(nextDailyFire(now, *daily->request.dailyHour)));
    QTimer* timer = daily->timer.get();
    // The timer is reused for every firing; if the old connection stayed, the second firing would
    // notify twice.
    timer->disconnect();
    // A strong pointer in the lambda would form a cycle, Daily owning the timer and the timer's
    // connection owning Daily, so a replaced entry would never be freed or stopped.
    std::weak_ptr<Daily> weak = daily;
    connect(timer, &QTimer::timeout, this, [this, weak, identifier] {
        auto d = weak.lock();
        if (!d) return;
        notifyNow(identifier, d->request.title, d->request.body);
        armDaily(identifier);
    });
    // Timers drift over a day; re-arming from the clock after each firing keeps the hour.
    timer->start(static_cast<int>(std::min<qint64>(ms, 24LL * 3600 * 1000 + 60000)));
}

void FreedesktopNotifications::notifyNow(const QString& identifier, const QString& title,
                                         const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcNotify).noquote() << identifier << "not shown: no session bus";
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // Argument order and types follow the Notify signature. The id is 0 for a new notification;
    // once a reply has brought 7, the next call passes 7 and replaces that one. The final -1
    // leaves the expiry to the service.
    call << QStringLiteral("Vesko") << shownId(identifier) << QString() << title << body
         << QStringList() << QVariantMap() << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier](QDBusPendingCallWatcher* w) {
                QDBusPendingReply<uint> reply = *w;
                // A failed call leaves the earlier id in place.
                if (!reply.isError())
                    m_shownIds.insert(identifier, reply.value());
                else
                    qCWarning(lcNotify).noquote()
                        << identifier
                        << "refused by the notification service:" << reply.error().name()
                        << reply.error().message();
                w->deleteLater();
            });
}

} // namespace vesko
