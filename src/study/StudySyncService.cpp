#include "study/StudySyncService.h"

#include "platform/web/WebClient.h"
#include "study/StudyStore.h"
#include "study/SyncRecords.h"

#include <memory>

namespace vesko {

StudySyncService& StudySyncService::shared() {
    static StudySyncService instance;
    return instance;
}

void StudySyncService::setClient(WebClient* client) {
    client_ = client;
}

WebClient& StudySyncService::client() const {
    return client_ ? *client_ : WebClient::shared();
}

void StudySyncService::sync(StudyStore& store, std::function<void()> done) {
    if (inFlight_) {
        if (done) done();
        return;
    }
    inFlight_ = true;
    auto finish = [this, done = std::move(done)] {
        inFlight_ = false;
        if (done) done();
    };
    client().accessToken([this, &store, finish](std::optional<QString> token) {
        auto request =
            token ? client().authorizedPost(WebClient::Endpoint::studySync, *token) : std::nullopt;
        if (!request) return finish();

        const QString deviceId = client().deviceId();
        auto sent = std::make_shared<SyncRequest>();
        sent->deviceId = deviceId.toStdString();
        sent->cards = store.changedCards(store.cardPushCursor());
        sent->logs = store.unsyncedLogs(sent->deviceId);
        sent->since = store.syncCursor();
        const auto body = encodeSyncRequest(*sent);
        if (!body) return finish();

        client().send(*request, QByteArray::fromStdString(*body),
                      [&store, sent, finish](std::optional<QByteArray> reply) {
                          if (!reply) return finish();
                          const auto response = decodeSyncResponse(std::string_view(
                              reply->constData(), static_cast<size_t>(reply->size())));
                          if (!response) return finish();
                          store.mergeSyncReply(*sent, *response);
                          finish();
                      });
    });
}

} // namespace vesko
