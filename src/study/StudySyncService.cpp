/*
 * Carries one study sync from start to end: it gets an access token, encodes and sends the store's
 * pending cards and logs, decodes the reply on a pool thread and merges it into the store a slice
 * at a time. The steps are chained by callbacks that do nothing once the service is gone. One
 * in-flight flag keeps two syncs from overlapping. Of the store, only the static checkpoint runs
 * on a pool thread.
 */
#include "study/StudySyncService.h"

#include "platform/Logging.h"
#include "platform/web/WebClient.h"
#include "study/StudyStore.h"
#include "study/SyncRecords.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>

namespace vesko {

namespace {

// Runs `work` on a pool thread, then `then` with its result on the main thread. `work` owns
// what it touches; `then` never leaves the main thread.
template <typename T> class PoolJob : public QObject {
public:
    static void run(std::function<T()> work, std::function<void(T)> then) {
        // The job belongs to the thread that calls run, and the queued call is delivered there, so
        // run has to be called on the main thread.
        auto* job = new PoolJob(std::move(then));
        QThreadPool::globalInstance()->start([job, work = std::move(work)] {
            job->result_ = work();
            QMetaObject::invokeMethod(
                job,
                [job] {
                    // Deletion waits for the event loop, so then_ and result_ stay valid while the
                    // callback runs.
                    job->deleteLater();
                    job->then_(std::move(*job->result_));
                },
                Qt::QueuedConnection);
        });
    }

private:
    explicit PoolJob(std::function<void(T)> then) : then_(std::move(then)) {}

    std::function<void(T)> then_;
    std::optional<T> result_; // written by the pool thread before the queued call is posted
};

} // namespace

StudySyncService& StudySyncService::shared() {
    static StudySyncService instance;
    return instance;
}

StudySyncService::StudySyncService() : context_(std::make_unique<QObject>()) {}

StudySyncService::~StudySyncService() = default;

void StudySyncService::setClient(WebClient* client) {
    client_ = client;
}

WebClient& StudySyncService::client() const {
    return client_ ? *client_ : WebClient::shared();
}

void StudySyncService::sync(StudyStore& store, std::function<void()> done) {
    // A call during a running sync starts nothing and is not remembered: its done runs at once,
    // before sync returns.
    if (inFlight_) {
        if (done) done();
        return;
    }
    inFlight_ = true;
    const std::weak_ptr<int> alive = alive_;
    // Each later path has to end here, or inFlight_ stays set and no further sync starts. The flag
    // is cleared before done runs, so done may itself start the next sync.
    auto finish = [this, alive, done = std::move(done)] {
        if (alive.expired()) return;
        inFlight_ = false;
        if (done) done();
    };
    // The store is held by reference through the whole chain and has to outlive it; alive covers
    // the service alone.
    client().accessToken([this, alive, &store, finish](std::optional<QString> token) {
        if (alive.expired()) return;
        if (!token) {
            qCInfo(lcSync, "not started: no access token");
            return finish();
        }
        // A request refused here is told in vesko.web.
        auto request = client().authorizedPost(WebClient::Endpoint::studySync, *token);
        if (!request) return finish();

        // Kept until the reply arrives, because the merge marks exactly these logs and card
        // versions as sent.
        auto sent =
            std::make_shared<SyncRequest>(store.syncRequest(client().deviceId().toStdString()));
        const auto body = encodeSyncRequest(*sent);
        if (!body) {
            qCWarning(lcSync, "not sent: the request (%zu cards, %zu logs) cannot be encoded",
                      sent->cards.size(), sent->logs.size());
            return finish();
        }

        client().send(*request, QByteArray::fromStdString(*body),
                      [this, alive, &store, sent, finish](std::optional<QByteArray> reply) {
                          if (alive.expired()) return;
                          // Nothing has been marked as sent yet, so the next sync offers the same
                          // logs again under the ids already stored with them.
                          if (!reply) return finish();
                          decodeAndMerge(store, std::move(*reply), sent, finish);
                      });
    });
}

void StudySyncService::decodeAndMerge(StudyStore& store, QByteArray body,
                                      std::shared_ptr<SyncRequest> sent,
                                      std::function<void()> finish) {
    const std::weak_ptr<int> alive = alive_;
    const auto size = static_cast<long long>(body.size());
    PoolJob<std::optional<SyncResponse>>::run(
        [body = std::move(body)] {
            return decodeSyncResponse(
                std::string_view(body.constData(), static_cast<size_t>(body.size())));
        },
        [this, alive, &store, sent, finish, size](std::optional<SyncResponse> reply) {
            if (alive.expired()) return;
            if (!reply) {
                qCWarning(lcSync, "the reply (%lld bytes) does not decode: nothing is merged",
                          size);
                return finish();
            }
            auto merge = std::make_shared<StudyStore::SyncMerge>();
            merge->sent = std::move(*sent);
            merge->reply = std::move(*reply);
            const bool large = merge->reply.cards.size() + merge->reply.logs.size() >= largeReply;
            if (large) store.setSlicedMerge(true);
            mergeInSlices(store, std::move(merge), large, finish);
        });
}

void StudySyncService::mergeInSlices(StudyStore& store,
                                     std::shared_ptr<StudyStore::SyncMerge> merge, bool sliced,
                                     std::function<void()> finish) {
    // False means that rows are left. A zero timer lets the event loop handle other events before
    // the next slice: a merge of three slices returns false, false, true and queues two timers. A
    // failed merge returns true as well, which ends the loop.
    if (!store.mergeSyncSlice(*merge, sliceBudget)) {
        // Qt drops the call if context_ is destroyed first, so this callback needs no check of
        // alive.
        QTimer::singleShot(0, context_.get(),
                           [this, &store, merge = std::move(merge), sliced, finish]() mutable {
                               mergeInSlices(store, std::move(merge), sliced, finish);
                           });
        return;
    }
    if (merge->failed)
        qCWarning(lcSync,
                  "the merge stopped after %zu of %zu cards and %zu of %zu logs: a part "
                  "could not be stored, and no cursor moved",
                  merge->cardsDone, merge->reply.cards.size(), merge->logsDone,
                  merge->reply.logs.size());
    // A failed merge passes here too, since the settings changed for slicing still have to be put
    // back.
    if (!sliced) return finish();
    // The write-ahead log now holds the whole merge: it is copied back into the file from a
    // pool thread, and the received records are freed there too.
    const std::weak_ptr<int> alive = alive_;
    PoolJob<bool>::run(
        [file = store.fileName(), merge = std::move(merge)]() mutable {
            merge.reset();
            return file.empty() || StudyStore::checkpoint(file);
        },
        [alive, &store, finish](bool copied) {
            if (alive.expired()) return;
            if (!copied)
                qCInfo(lcSync, "the write-ahead log is not wholly copied back yet: the rest goes "
                               "back at a later checkpoint");
            // Put back only after the checkpoint attempt: with automatic checkpoints on any
            // earlier, a commit on the main thread could end up copying the log back itself.
            store.setSlicedMerge(false);
            finish();
        });
}

} // namespace vesko
