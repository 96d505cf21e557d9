#include "platform/web/WebClient.h"

#include "platform/web/AccessTokenStore.h"
#include "platform/web/DeviceIdentity.h"
#include "platform/web/WebSettings.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>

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

QNetworkRequest baseRequest(const QUrl& url, int timeoutMs) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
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
    }
    return {};
}

QUrl WebClient::url(Endpoint endpoint) const {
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
    if (!address.isValid()) return std::nullopt;
    QNetworkRequest request = baseRequest(address, postTimeoutMs);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("X-Device-Id", deviceId().toUtf8());
    return request;
}

std::optional<QNetworkRequest> WebClient::authorizedPost(Endpoint endpoint,
                                                         const QString& token) const {
    const QUrl address = url(endpoint);
    if (!isPlainToken(token) || !mayCarryToken(address)) return std::nullopt;
    QNetworkRequest request = baseRequest(address, postTimeoutMs);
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
    if (!address.isValid()) return std::nullopt;
    return baseRequest(address, lessonsTimeoutMs);
}

void WebClient::send(const QNetworkRequest& request, std::optional<QByteArray> body, Done done) {
    QNetworkReply* reply = body ? manager().post(request, *body) : manager().get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)]() {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        std::optional<QByteArray> result;
        if (reply->error() == QNetworkReply::NoError && status.isValid() && status.toInt() == 200)
            result = reply->readAll();
        reply->deleteLater();
        done(std::move(result));
    });
}

void WebClient::sendDetached(const QNetworkRequest& request, const QByteArray& body) {
    QNetworkReply* reply = manager().post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

} // namespace vesko
