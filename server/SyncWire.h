// The study-sync wire records: the request body of POST /api/study/sync and its reply.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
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

    friend bool operator==(const SyncCard&, const SyncCard&) = default;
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
    // The identity of the store that handed out `since`; absent from clients that predate it.
    std::optional<std::string> storeId;
    std::vector<SyncCard> cards;
    std::vector<SyncLog> logs;
};

struct SyncResponse {
    std::int64_t now = 0;
    std::string storeId; // this store's identity, which `now` belongs to
    std::vector<SyncCard> cards;
    std::vector<SyncLog> logs;
};

// Throws WireError when a required key is missing or any key has the wrong type.
SyncRequest decodeSyncRequest(std::string_view body);

// The reply's JSON, written directly: a reply for a new device on a large account holds tens of
// thousands of records, and a document tree of them costs more than the rest of the sync.
// Texts that are not UTF-8 are written with U+FFFD in place of their bad bytes, and numbers that
// are not finite as null, as the service's other replies do.
std::string encodeSyncResponse(const SyncResponse& response);

// The bytes that a record takes in that JSON, and those of the reply around its records.
std::size_t encodedSize(const SyncCard& card);
std::size_t encodedSize(const SyncLog& log);
std::size_t encodedEnvelopeSize(const SyncResponse& response);

} // namespace vesko::service
