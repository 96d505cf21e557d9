// The study-sync wire records: the request body of POST /api/study/sync and its reply.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko::service {

struct SyncCard {
    std::string uid;
    std::string front;
    std::optional<std::string> am;
    std::optional<std::string> gloss;
    std::optional<std::string> source;
    double stability = 0;
    double difficulty = 0;
    std::int64_t reps = 0;
    std::int64_t lapses = 0;
    std::optional<std::string> state;
    std::int64_t due = 0;
    std::int64_t lastDay = 0;
    std::int64_t suspended = 0;
    std::int64_t updatedAt = 0;
};

struct SyncLog {
    std::string logId;
    std::string cardUid;
    std::int64_t ts = 0;
    std::int64_t day = 0;
    std::int64_t rating = 0;
    std::int64_t elapsed = 0;
    std::int64_t interval = 0;
};

struct SyncRequest {
    std::string deviceId;
    std::int64_t since = 0;
    std::vector<SyncCard> cards;
    std::vector<SyncLog> logs;
};

struct SyncResponse {
    std::int64_t now = 0;
    std::vector<SyncCard> cards;
    std::vector<SyncLog> logs;
};

// Throws WireError when a required key is missing or any key has the wrong type.
SyncRequest decodeSyncRequest(std::string_view body);

nlohmann::json encodeSyncCard(const SyncCard& card);
nlohmann::json encodeSyncLog(const SyncLog& log);
std::string encodeSyncResponse(const SyncResponse& response);

} // namespace vesko::service
