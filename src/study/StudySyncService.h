#pragma once
// Two-way study sync with the web service: one request sends the cards changed here and the
// review logs never sent, the reply's cards and logs are merged, and the cursors move. A failure
// of any kind changes nothing, so the next sync sends the same changes again.
//
// The main thread stays free while a large reply comes in (a new device on a large account
// receives tens of thousands of cards and logs at once): the reply is decoded on a pool thread,
// which touches nothing but the reply, and merged here in slices of a few milliseconds, each
// one transaction, with the event loop turning between them. While the slices of a large
// reply run, commits are not flushed one by one and the write-ahead log is copied back into the
// file afterwards, from a pool thread, so that no slice waits for the disk
// (StudyStore::setSlicedMerge).

#include "study/StudyStore.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

class QByteArray;
class QObject;

namespace vesko {

class WebClient;

class StudySyncService {
public:
    // The work of one merge slice; with its commit it stays well under a frame.
    static constexpr std::chrono::milliseconds sliceBudget{5};
    // From this many received cards and logs on, the slices do not wait for the disk (see
    // above). Fewer are what a sync between devices in use brings; they are committed as any
    // other change is.
    static constexpr std::size_t largeReply = 1000;

    static StudySyncService& shared();

    // Defaults to WebClient::shared().
    StudySyncService();
    ~StudySyncService();
    StudySyncService(const StudySyncService&) = delete;
    StudySyncService& operator=(const StudySyncService&) = delete;
    void setClient(WebClient* client);

    // True from the start of a sync until its reply has been merged. The token is read
    // while it is set, so a sync asked for during that read is not started either.
    bool inFlight() const { return inFlight_; }

    // One sync with `store`, which must outlive it. `done` runs once when it is over, at once
    // when another sync is running, and after the token read when there is no token.
    void sync(StudyStore& store, std::function<void()> done = {});

private:
    WebClient& client() const;
    // The reply decoded on a pool thread, then merged here.
    void decodeAndMerge(StudyStore& store, QByteArray body, std::shared_ptr<SyncRequest> sent,
                        std::function<void()> finish);
    // One slice now, the next one after the event loop has turned. For a large reply
    // (`sliced`), the write-ahead log is copied back on a pool thread after the last slice;
    // then `finish` runs.
    void mergeInSlices(StudyStore& store, std::shared_ptr<StudyStore::SyncMerge> merge, bool sliced,
                       std::function<void()> finish);

    WebClient* client_ = nullptr;
    bool inFlight_ = false;
    // The context of the event-loop callbacks; none of them runs once this service is gone.
    std::unique_ptr<QObject> context_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vesko
