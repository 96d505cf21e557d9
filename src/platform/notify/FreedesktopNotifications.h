#pragma once
// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus). "Authorized" means the service is there. Daily requests are kept by a timer
// inside the application: the desktop service has no scheduling of its own.

#include "platform/notify/NotificationCenter.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace vesko {

class FreedesktopNotifications final : public QObject, public NotificationCenter {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    explicit FreedesktopNotifications(QObject* parent = nullptr, Clock clock = {});
    ~FreedesktopNotifications() override;

    void requestAuthorization(std::function<void(bool granted)> done) override;
    void add(const NotificationRequest& request) override;

    // The next local moment at `hour`:00 strictly after `now`.
    static QDateTime nextDailyFire(const QDateTime& now, int hour);

    // The service's id of the notification last shown under `identifier`; 0 until its reply
    // has come.
    uint shownId(const QString& identifier) const { return m_shownIds.value(identifier, 0u); }

private:
    void notifyNow(const QString& identifier, const QString& title, const QString& body);
    void armDaily(const QString& identifier);

    struct Daily {
        NotificationRequest request;
        std::unique_ptr<QTimer> timer;
    };
    Clock m_clock;
    QHash<QString, uint> m_shownIds; // identifier -> the service's id, for replaces_id
    QHash<QString, std::shared_ptr<Daily>> m_daily;
};

} // namespace vesko
