// The server side of study sync: per account it keeps the newest version of every card and
// every review log once, each stamped with a server sequence number when it was stored.
//
// Merge rules:
// - A received card replaces the stored one only when its updated_at is strictly greater
//   (last writer wins; a new uid is simply stored).
// - A received card that is older than the stored one changes nothing, and the stored
//   winner goes back in the reply, so the sending device takes it and converges.
// - A received card with the same updated_at as the stored one changes nothing either: the
//   stored version wins the tie and, when it differs, goes back in the reply. The clients take
//   a received card on equal times, so two changes of the same second settle in one round.
// - A review log is stored once per log_id; repeats are ignored.
//
// Reply: `now` is the sequence number after this request's writes, and `store_id` the
// identity of this store, which that number belongs to. The cards and logs stored after the
// request's `since` and before this request are returned, the requester's own earlier logs
// among them (a device that lost its study file gets them back); what this request stored is
// the requester's own data, so returning it would only echo it back. A `since` counts only
// with this store's identity in the request's `store_id`, so a device whose cursor came from
// another store receives everything; for a request without `store_id`, a `since` beyond
// anything this store has handed out counts as 0 as well.
//
// A reply holds at most the reply budget of JSON (the clients refuse replies of more than
// 16 MiB): when the cards and logs after `since` do not fit, it holds them up to a sequence
// number and `now` is that number, so the next sync takes up from there. One sequence
// number's records always go, so a single record larger than the budget goes alone.
#pragma once

#include "SyncWire.h"

#include <cstddef>
#include <string>

namespace vesko::service {

class Database;

class SyncStore {
public:
    // 8 MiB of JSON: half of what the clients take, and room for the 20,000 cards and 20,000
    // logs of a large account in one reply.
    static constexpr std::size_t defaultReplyBudget = 8u << 20;

    // Gives the store its identity when it has none yet.
    explicit SyncStore(Database& db, std::size_t replyBudget = defaultReplyBudget);

    // Applies the request for the account in one transaction and builds the reply.
    SyncResponse sync(const std::string& account, const SyncRequest& request);

    const std::string& storeId() const { return storeId_; }

private:
    Database& db_;
    std::size_t replyBudget_;
    std::string storeId_;
};

} // namespace vesko::service
