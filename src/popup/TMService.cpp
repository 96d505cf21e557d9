#include "popup/TMService.h"

#include "platform/Logging.h"
#include "platform/web/WebClient.h"
#include "study/WireJson.h"

#include <QTimer>

namespace vesko {

namespace {

// The reply: `vi` (the translation) and `source` ("queued" when there is none yet) decide;
// `model` is read only to check its type.
// A failed request has been told in vesko.web already; a reply that does not decode is told
// here, by what is wrong with it, never by what it holds.
TMService::Result decodeReply(const std::optional<QByteArray>& body) {
    if (!body) return TMService::Result::failed();
    auto json = wire::parse(std::string_view(body->constData(), static_cast<size_t>(body->size())));
    if (!json) {
        qCWarning(lcWeb, "translation: the reply (%lld bytes) is not JSON",
                  static_cast<long long>(body->size()));
        return TMService::Result::failed();
    }
    try {
        const auto vi = wire::optionalText(*json, "vi");
        const auto source = wire::optionalText(*json, "source");
        (void)wire::optionalText(*json, "model");
        if (vi && !vi->empty()) return TMService::Result::translated(QString::fromStdString(*vi));
        if (source == "queued") return TMService::Result::queued();
        qCWarning(lcWeb, "translation: the reply has no translation and is not queued");
    } catch (const wire::WireError& error) {
        qCWarning(lcWeb, "translation: %s", error.what());
    }
    return TMService::Result::failed();
}

} // namespace

void TMService::translate(const QString& zh, Completion done) const {
    WebClient& client = WebClient::shared();
    client.accessToken([&client, zh, done = std::move(done)](std::optional<QString> token) {
        if (!token) qCInfo(lcWeb, "translation: not sent: no access token");
        auto request =
            token ? client.authorizedPost(WebClient::Endpoint::translate, *token) : std::nullopt;
        if (!request) {
            QTimer::singleShot(0, [done] { done(Result::failed()); });
            return;
        }
        const QByteArray body =
            QByteArray::fromStdString(wire::Json{{"zh", zh.toStdString()}}.dump());
        client.send(*request, body,
                    [done](std::optional<QByteArray> reply) { done(decodeReply(reply)); });
    });
}

} // namespace vesko
