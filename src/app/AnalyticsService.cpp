/*
 * Turns feature use and application launches into small JSON events and posts them without waiting
 * for an answer. Both kinds end in send, which builds the body, while the throttle lives in
 * feature alone and remembers the last time per name.
 */
#include "app/AnalyticsService.h"

#include "platform/web/WebClient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vesko {

namespace {

// The operating system named in "app_open".
constexpr const char* kOperatingSystem = "linux";

} // namespace

AnalyticsService& AnalyticsService::shared() {
    static AnalyticsService instance;
    return instance;
}

AnalyticsService::AnalyticsService() : clock_([] { return std::chrono::system_clock::now(); }) {}

void AnalyticsService::setClock(Clock clock) {
    clock_ = std::move(clock);
}
void AnalyticsService::setClient(WebClient* client) {
    client_ = client;
}

WebClient& AnalyticsService::client() const {
    return client_ ? *client_ : WebClient::shared();
}

void AnalyticsService::feature(const QString& name) {
    const auto now = clock_();
    // Composed and decomposed spellings of a name share one throttle entry; the event still
    // carries the name as given.
    const QString key = name.normalized(QString::NormalizationForm_C);
    // A dropped call does not restart the interval: after a send at 10.0 s, one at 12.9 s is
    // dropped and one at 13.0 s goes out.
    if (auto it = lastFeature_.find(key);
        it != lastFeature_.end() && now - it->second < featureInterval)
        return;
    // Noted before sending, so that a send that fails still counts.
    lastFeature_[key] = now;
    send(QStringLiteral("feature_used"), {{QStringLiteral("name"), name}});
}

void AnalyticsService::appOpen() {
    send(QStringLiteral("app_open"),
         {{QStringLiteral("app_version"), QStringLiteral(VESKO_APP_VERSION)},
          {QStringLiteral("os"), QLatin1String(kOperatingSystem)}});
}

void AnalyticsService::send(const QString& name, const std::map<QString, QString>& params) {
    auto request = client().post(WebClient::Endpoint::statsEvent);
    // Without a request for the endpoint the event is dropped.
    if (!request) return;
    QJsonObject paramsObject;
    for (const auto& [key, value] : params)
        paramsObject.insert(key, value);
    const QJsonObject body{{QStringLiteral("name"), name},
                           {QStringLiteral("params"), paramsObject}};
    client().sendDetached(*request, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

} // namespace vesko
