#include "platform/web/WebClient.h"

#include "platform/Logging.h"
#include "platform/web/AccessTokenStore.h"
#include "platform/web/DeviceIdentity.h"
#include "platform/web/WebSettings.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace vesko {

namespace {

// A bearer token is visible ASCII; anything else (a line break above all) could change the
// request, so such a value is treated as no token.
bool isPlainToken(const QString& token) {
    if (token.isEmpty()) return false;
    for (QChar c : token)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) return false;
    return true;
}

// Where a request built here carries its reply limit.
constexpr auto kReplyLimitAttribute =
    static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 1);

// The most that Qt holds unread for one reply: it stops reading from the network until the
// bytes are taken, so a reply arriving faster than it is taken cannot pile up.
constexpr qint64 kReadBuffer = 256 * 1024;

// How a request is named in the log: its method and address, without any user information.
QString described(const char* method, const QUrl& url) {
    return QLatin1String(method) + QLatin1Char(' ') +
           url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

void notSent(const char* method, WebClient::Endpoint endpoint, const char* why) {
    qCWarning(lcWeb).noquote() << method << WebClient::path(endpoint) << "not sent:" << why;
}

// Why a transfer was ended here rather than by the server.
enum class Refusal { none, tooLarge, timedOut };

// One line for a request that gave nothing: why, never the body.
void logFailure(const QString& name, Refusal why, const QVariant& status,
                QNetworkReply::NetworkError error, qint64 limit, int timeoutMs) {
    if (why == Refusal::tooLarge)
        qCWarning(lcWeb).noquote()
            << name << "refused: the reply is over its limit of" << limit << "bytes";
    else if (why == Refusal::timedOut)
        qCWarning(lcWeb).noquote() << name << "timed out after" << timeoutMs << "ms";
    else if (status.isValid() && status.toInt() != 200)
        qCWarning(lcWeb).noquote() << name << "failed: status" << status.toInt();
    else
        qCWarning(lcWeb).noquote() << name << "failed:" << error;
}

QNetworkRequest baseRequest(const QUrl& url, int timeoutMs, WebClient::Endpoint endpoint) {
    QNetworkRequest request(url);
    // Qt's own time-out counts only idle time; send() also ends the request at this figure
    // from its start.
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(kReplyLimitAttribute, WebClient::replyLimit(endpoint));
    return request;
}

} // namespace

WebClient& WebClient::shared() {
    static WebClient instance;
    return instance;
}

WebClient::WebClient() = default;

WebClient::~WebClient() {
    delete ownManager_;
}

void WebClient::setNetworkAccessManager(QNetworkAccessManager* manager) {
    manager_ = manager;
}
void WebClient::setSettings(QSettings* settings) {
    settings_ = settings;
}
void WebClient::setMachineIdFile(const QString& path) {
    machineIdFile_ = path;
}
void WebClient::setTokenSource(TokenSource source) {
    tokenSource_ = std::move(source);
}
void WebClient::setTimeouts(int postMs, int getMs) {
    postTimeoutMs_ = postMs;
    getTimeoutMs_ = getMs;
}

qint64 WebClient::replyLimit(Endpoint endpoint) {
    switch (endpoint) {
    case Endpoint::studySync:
        return syncReplyLimit;
    case Endpoint::lessons:
        return lessonsReplyLimit;
    case Endpoint::statsEvent:
    case Endpoint::statsLookup:
    case Endpoint::translate:
    case Endpoint::updateFeed:
        return shortReplyLimit;
    }
    return shortReplyLimit;
}

qint64 WebClient::replyLimit(const QNetworkRequest& request) {
    bool ok = false;
    const qint64 limit = request.attribute(kReplyLimitAttribute).toLongLong(&ok);
    return ok && limit >= 0 ? limit : shortReplyLimit;
}

QNetworkAccessManager& WebClient::manager() {
    if (manager_) return *manager_;
    if (!ownManager_) {
        // Parented to the application so that it is gone before the application is; the
        // shared client outlives the application object.
        ownManager_ = new QNetworkAccessManager(QCoreApplication::instance());
        QObject::connect(ownManager_, &QObject::destroyed, [this] { ownManager_ = nullptr; });
    }
    return *ownManager_;
}

QSettings& WebClient::settings() const {
    return settings_ ? *settings_ : WebSettings::userSettings();
}

QString WebClient::path(Endpoint endpoint) {
    switch (endpoint) {
    case Endpoint::statsEvent:
        return QStringLiteral("/api/stats/event");
    case Endpoint::statsLookup:
        return QStringLiteral("/api/stats/lookup");
    case Endpoint::studySync:
        return QStringLiteral("/api/study/sync");
    case Endpoint::translate:
        return QStringLiteral("/api/tm") + QStringLiteral("/translate");
    case Endpoint::lessons:
        return QStringLiteral("/api/study/lessons");
    case Endpoint::updateFeed:
        return QStringLiteral("/updates/latest.json");
    }
    return {};
}

QUrl WebClient::url(Endpoint endpoint) const {
    if (endpoint == Endpoint::updateFeed) {
        const QString configured =
            settings().value(QLatin1String(updateFeedURLKey)).toString().trimmed();
        if (!configured.isEmpty()) {
            const QUrl address(configured, QUrl::StrictMode);
            const QString scheme = address.scheme().toLower();
            if (address.isValid() && !address.host().isEmpty() &&
                (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                return address;
            return {};
        }
    }
    return WebSettings::endpoint(WebSettings::baseURL(settings()), path(endpoint));
}

QString WebClient::deviceId() const {
    return machineIdFile_.isEmpty() ? DeviceIdentity::identifier(settings())
                                    : DeviceIdentity::identifier(settings(), machineIdFile_);
}

void WebClient::accessToken(std::function<void(std::optional<QString>)> done) const {
    if (tokenSource_)
        tokenSource_(std::move(done));
    else
        AccessTokenStore::read(std::move(done));
}

bool WebClient::mayCarryToken(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return !url.host().isEmpty();
    if (scheme != QLatin1String("http")) return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QNetworkRequest> WebClient::post(Endpoint endpoint) const {
    const QUrl address = url(endpoint);
    if (!address.isValid()) {
        notSent("POST", endpoint, "the address setting is not a usable http or https address");
        return std::nullopt;
    }
    QNetworkRequest request = baseRequest(address, postTimeoutMs_, endpoint);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("X-Device-Id", deviceId().toUtf8());
    return request;
}

std::optional<QNetworkRequest> WebClient::authorizedPost(Endpoint endpoint,
                                                         const QString& token) const {
    const QUrl address = url(endpoint);
    if (!isPlainToken(token)) {
        notSent("POST", endpoint, "the access token is not a plain token");
        return std::nullopt;
    }
    if (!mayCarryToken(address)) {
        notSent("POST", endpoint, "the access token goes only over HTTPS or to a loopback address");
        return std::nullopt;
    }
    QNetworkRequest request = baseRequest(address, postTimeoutMs_, endpoint);
    // A redirect would carry the token to an address that was never checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setRawHeader("X-Device-Id", deviceId().toUtf8());
    return request;
}

std::optional<QNetworkRequest> WebClient::get(Endpoint endpoint) const {
    const QUrl address = url(endpoint);
    if (!address.isValid()) {
        notSent("GET", endpoint, "the address setting is not a usable http or https address");
        return std::nullopt;
    }
    return baseRequest(address, getTimeoutMs_, endpoint);
}

void WebClient::send(const QNetworkRequest& request, std::optional<QByteArray> body, Done done) {
    const qint64 limit = replyLimit(request);
    QNetworkReply* reply = body ? manager().post(request, *body) : manager().get(request);
    reply->setReadBufferSize(std::min(limit + 1, kReadBuffer));

    // The body is taken as it comes; past the limit the transfer is dropped at once.
    struct Transfer {
        QByteArray body;
        bool refused = false;
        Refusal why = Refusal::none;
    };
    auto transfer = std::make_shared<Transfer>();
    // Reads what is there, but never more than one byte past the limit.
    auto take = [reply, transfer, limit] {
        const qint64 room = limit + 1 - transfer->body.size();
        const qint64 n = std::min(reply->bytesAvailable(), room);
        if (n > 0) transfer->body += reply->read(n);
    };
    auto refuse = [reply, transfer](Refusal why) {
        if (transfer->refused) return;
        transfer->refused = true;
        transfer->why = why;
        transfer->body = QByteArray();
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, refuse] {
        // An announced length beyond the limit is refused before the body comes.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit &&
            !reply->hasRawHeader("Content-Encoding"))
            refuse(Refusal::tooLarge);
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [transfer, limit, take, refuse] {
        if (transfer->refused) return;
        take();
        if (transfer->body.size() > limit) refuse(Refusal::tooLarge);
    });

    // Qt's transfer time-out starts again with every byte; this one does not.
    QTimer* deadline = nullptr;
    if (request.transferTimeout() > 0) {
        deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply,
                         [refuse] { refuse(Refusal::timedOut); });
        deadline->start(request.transferTimeout());
    }

    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, transfer, limit, take, deadline, post = body.has_value(),
                      timeoutMs = request.transferTimeout(), done = std::move(done)]() {
                         if (deadline) deadline->stop();
                         if (!transfer->refused) {
                             take();
                             if (transfer->body.size() > limit) {
                                 transfer->refused = true;
                                 transfer->why = Refusal::tooLarge;
                             }
                         }
                         const QVariant status =
                             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                         std::optional<QByteArray> result;
                         if (!transfer->refused && reply->error() == QNetworkReply::NoError &&
                             status.isValid() && status.toInt() == 200)
                             result = std::move(transfer->body);
                         else
                             logFailure(described(post ? "POST" : "GET", reply->url()),
                                        transfer->why, status, reply->error(), limit, timeoutMs);
                         reply->deleteLater();
                         if (done) done(std::move(result));
                     });
}

void WebClient::sendDetached(const QNetworkRequest& request, const QByteArray& body) {
    // The reply is read and dropped under the same limits, so that it cannot pile up either.
    send(request, body, {});
}

} // namespace vesko
