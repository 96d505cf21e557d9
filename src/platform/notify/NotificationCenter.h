#pragma once
// Local notifications: one shown at once, or one repeating every day at a local hour. A request
// replaces the earlier one with the same identifier.

#include <QString>

#include <functional>
#include <optional>

namespace vesko {

struct NotificationRequest {
    QString identifier;
    QString title;
    QString body;
    // Absent: deliver now. Present: deliver every day at this local hour (0-23), on the hour.
    std::optional<int> dailyHour;
};

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // Answers whether notifications can be shown; `done` runs once, on the main thread.
    virtual void requestAuthorization(std::function<void(bool granted)> done) = 0;
    virtual void add(const NotificationRequest& request) = 0;
};

} // namespace vesko
