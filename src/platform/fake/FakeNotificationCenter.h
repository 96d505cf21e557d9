#pragma once

#include "platform/notify/NotificationCenter.h"

#include <vector>

namespace vesko {

// Notifications kept in a list; `granted` plays the user's answer (or a missing service).
class FakeNotificationCenter final : public NotificationCenter {
public:
    void requestAuthorization(std::function<void(bool granted)> done) override { done(granted); }
    void add(const NotificationRequest& request) override { added.push_back(request); }

    bool granted = true;
    std::vector<NotificationRequest> added;
};

} // namespace vesko
