// The server side of study sync: per account it keeps the newest version of every card and
// every review log once, each stamped with a server sequence number when it was stored.
//
// Merge rules:
// - A received card replaces the stored one only when its updated_at is strictly greater
//   (last writer wins; a new uid is simply stored).
// - A received card that is older than the stored one changes nothing, and the stored
//   winner goes back in the reply, so the sending device takes it and converges.
// - A received card with the same updated_at as the stored one changes nothing and is not
//   answered: the clients keep their own copy on equal times, so there is nothing to send.
// - A review log is stored once per log_id; repeats are ignored.
//
// Reply: `now` is the sequence number after this request's writes. The cards and logs
// stored after the request's `since` and before this request are returned, except the logs
// that the requesting device sent itself; what this request stored is the requester's own
// data, so returning it would only echo it back. A `since` beyond anything this store has
// handed out (the store was replaced) counts as 0, so such a device receives everything.
#pragma once

#include "SyncWire.h"

#include <string>

namespace vesko::service {

class Database;

class SyncStore {
public:
    explicit SyncStore(Database& db) : db_(db) {}

    // Applies the request for the account in one transaction and builds the reply.
    SyncResponse sync(const std::string& account, const SyncRequest& request);

private:
    Database& db_;
};

} // namespace vesko::service
