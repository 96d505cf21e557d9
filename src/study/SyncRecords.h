#pragma once
// The records that study sync exchanges with the web service: cards and review logs, the request
// that carries this device's changes and the reply that carries everyone else's. JSON keys are in
// lower snake case; integers are 64-bit on the wire and in memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko {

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
    // For a log of this device: the device identifier, ":" and 32 random hex digits, given
    // once, before the log first goes out (earlier versions used the local row id instead).
    std::string logId;
    std::string cardUid;
    std::int64_t ts = 0;
    std::int64_t day = 0;
    std::int64_t rating = 0;
    std::int64_t elapsed = 0;
    std::int64_t interval = 0;
    // Not on the wire: the local row id of a log read from this database, -1 for a received one.
    std::int64_t localId = -1;

    friend bool operator==(const SyncLog&, const SyncLog&) = default;
};

struct SyncRequest {
    std::string deviceId;
    std::int64_t since = 0;
    std::vector<SyncCard> cards;
    std::vector<SyncLog> logs;
    // The identity of the web service's store that `since` came from; empty when none is known.
    std::string storeId;
};

struct SyncResponse {
    std::int64_t now = 0;
    std::vector<SyncCard> cards;
    std::vector<SyncLog> logs;
    // The identity of the store that answered, which `now` belongs to; absent from a service
    // that has none.
    std::optional<std::string> storeId;
};

// The request's JSON: every key present, an absent text sent as empty text. None when it cannot
// be encoded (a number that is not finite, a text that is not UTF-8).
std::optional<std::string> encodeSyncRequest(const SyncRequest& request);

// The reply, or none when a required key is missing or mistyped anywhere, an optional one has
// another type, an integer is not a whole 64-bit number, or the body is not JSON (a NUL byte
// anywhere, or anything but white space after the reply, included). A key given twice counts
// by its last value.
std::optional<SyncResponse> decodeSyncResponse(std::string_view body);

} // namespace vesko
