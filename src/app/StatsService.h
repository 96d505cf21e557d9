#pragma once
// Lookup statistics for the web service: the trimmed text of a recorded lookup, the same text at
// most once a minute. Fire and forget, like the usage events.

#include <QString>

#include <chrono>
#include <functional>
#include <map>

namespace vesko {

class WebClient;

class StatsService {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    static constexpr std::chrono::duration<double> textInterval{60.0};

    static StatsService& shared();

    // Defaults: the system clock and WebClient::shared().
    StatsService();

    void setClock(Clock clock);
    void setClient(WebClient* client);

    // Sends `zh` without surrounding whitespace and line breaks, unless it is empty or the same
    // text was sent less than sixty seconds ago (or the clock has gone back since).
    void record(const QString& zh);

private:
    WebClient& client() const;

    Clock clock_;
    WebClient* client_ = nullptr;
    std::map<QString, std::chrono::system_clock::time_point> lastSent_;
};

} // namespace vesko
