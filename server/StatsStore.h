// Usage events and lookup statistics, one row per request with the sending device.
#pragma once

#include "Clock.h"

#include <string>

namespace vesko::service {

class Database;

class StatsStore {
public:
    StatsStore(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

    // paramsJson: the event's params object, serialised.
    void addEvent(const std::string& deviceId, const std::string& name,
                  const std::string& paramsJson);
    void addLookup(const std::string& deviceId, const std::string& zh);

private:
    Database& db_;
    Clock clock_;
};

} // namespace vesko::service
