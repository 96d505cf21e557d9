/*
 * Appends one row per event or lookup, with all values bound as parameters and received_at taken
 * from the store's own clock, so the time of a row doesn't depend on the device.
 */
#include "StatsStore.h"

#include "Database.h"

namespace vesko::service {

void StatsStore::addEvent(const std::string& deviceId, const std::string& name,
                          const std::string& paramsJson) {
    Statement st(db_,
                 "INSERT INTO stats_event (device_id, name, params, received_at) VALUES (?,?,?,?)");
    st.bind(1, deviceId).bind(2, name).bind(3, paramsJson).bind(4, clock_()).run();
}

void StatsStore::addLookup(const std::string& deviceId, const std::string& zh) {
    Statement st(db_, "INSERT INTO stats_lookup (device_id, zh, received_at) VALUES (?,?,?)");
    st.bind(1, deviceId).bind(2, zh).bind(3, clock_()).run();
}

} // namespace vesko::service
