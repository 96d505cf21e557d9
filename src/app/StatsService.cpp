/*
 * Posts a looked-up text to the web service unless the same text went out within textInterval. The
 * times of earlier sends are kept in memory only, so a restart forgets them.
 */
#include "app/StatsService.h"

#include "platform/web/WebClient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vesko {

StatsService& StatsService::shared() {
    static StatsService instance;
    return instance;
}

StatsService::StatsService() : clock_([] { return std::chrono::system_clock::now(); }) {}

void StatsService::setClock(Clock clock) {
    clock_ = std::move(clock);
}
void StatsService::setClient(WebClient* client) {
    client_ = client;
}

WebClient& StatsService::client() const {
    // Chosen at each call, so setClient also affects a service already in use.
    return client_ ? *client_ : WebClient::shared();
}

void StatsService::record(const QString& zh) {
    const QString text = zh.trimmed();
    if (text.isEmpty()) return;
    const auto now = clock_();
    // Texts that differ only in how their characters are composed are the same text.
    const QString key = text.normalized(QString::NormalizationForm_C);
    // After 59 s a repeat is dropped, after 60 s it is sent; a clock set back gives a negative
    // difference, which is dropped too.
    if (auto it = lastSent_.find(key); it != lastSent_.end() && now - it->second < textInterval)
        return;
    // Noted before the request is made, so a text whose request fails also waits out the interval.
    lastSent_[key] = now;
    auto request = client().post(WebClient::Endpoint::statsLookup);
    if (!request) return;
    const QJsonObject body{{QStringLiteral("zh"), text}};
    client().sendDetached(*request, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

} // namespace vesko
