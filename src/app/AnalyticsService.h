#pragma once
// Usage events for the web service: "app_open" once per launch and "feature_used" when a feature
// is used, the same feature at most once in three seconds. Fire and forget: nothing waits for
// the reply and a failure is dropped silently.

#include <QString>

#include <chrono>
#include <functional>
#include <map>

namespace vesko {

class WebClient;

class AnalyticsService {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    static constexpr std::chrono::duration<double> featureInterval{3.0};

    static AnalyticsService& shared();

    // Defaults: the system clock and WebClient::shared().
    AnalyticsService();

    void setClock(Clock clock);
    void setClient(WebClient* client);

    // Sends "feature_used" with the feature's name, unless the same name was sent less than
    // three seconds ago (or the clock has gone back since); the throttle is per name.
    void feature(const QString& name);
    // Sends "app_open" with the application's version and the operating system; not throttled.
    void appOpen();

private:
    void send(const QString& name, const std::map<QString, QString>& params);
    WebClient& client() const;

    Clock clock_;
    WebClient* client_ = nullptr;
    std::map<QString, std::chrono::system_clock::time_point> lastFeature_;
};

} // namespace vesko
