#pragma once
// The one place that builds and sends requests to the web service, so that every client follows
// the same rules: fixed paths under the base address of the settings, POST with a JSON body, the
// content type and device identifier on every POST, the bearer token only on requests that act
// for the user's account (and only over HTTPS or to a loopback address), 60-second time-outs for
// POST and 12 seconds for the lesson feed, each a limit on the whole request, a size limit on each
// reply that fits what the endpoint sends, and only HTTP status 200 as success. Nothing is
// retried, queued or cached here.
//
// The network access manager, the settings, the machine-id file and the token source can be
// replaced, so tests point the clients at a local server.

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QSettings;

namespace vesko {

class WebClient {
public:
    enum class Endpoint { statsEvent, statsLookup, studySync, translate, lessons, updateFeed };

    static constexpr int postTimeoutMs = 60'000;
    // Also the update feed's: both are GETs of a small document.
    static constexpr int lessonsTimeoutMs = 12'000;

    // The setting that points the update feed elsewhere than the web service's own.
    static constexpr const char* updateFeedURLKey = "updates.feedURL";

    // The largest reply body taken from each endpoint; a larger one is refused while it comes
    // in, as a failure. A translation is a line of text. The lesson feed shipped is some 30 kB.
    // A sync reply carries at most one page of 500 cards and 500 logs: a card made here is
    // at most about 24 kB (a 1,024-character phrase with its readings; a character card with its
    // full meaning stays under 4 kB) and a log about 3 kB, some 13.5 MB in all.
    static constexpr qint64 shortReplyLimit = 64 * 1024;
    static constexpr qint64 lessonsReplyLimit = 4 * 1024 * 1024;
    static constexpr qint64 syncReplyLimit = 16 * 1024 * 1024;
    static qint64 replyLimit(Endpoint endpoint);

    using TokenSource = std::function<void(std::function<void(std::optional<QString>)>)>;
    // The body of a reply with status 200, or none for any failure.
    using Done = std::function<void(std::optional<QByteArray>)>;

    // The instance that the shared services and the stateless clients use.
    static WebClient& shared();

    // Until replaced: a manager of our own, the user's settings, the system machine id and
    // AccessTokenStore.
    WebClient();
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    void setNetworkAccessManager(QNetworkAccessManager* manager);
    void setSettings(QSettings* settings);
    void setMachineIdFile(const QString& path);
    void setTokenSource(TokenSource source);
    // The time-outs of the requests built from now on (tests make them short).
    void setTimeouts(int postMs, int getMs);

    static QString path(Endpoint endpoint);
    // The full address of an endpoint under the current base address (the update feed: the
    // address of its own setting when that is set); invalid when the setting does not hold a
    // usable http or https address.
    QUrl url(Endpoint endpoint) const;
    QString deviceId() const;
    // Asks the token source; `done` runs on the event loop, with none when there is no token.
    void accessToken(std::function<void(std::optional<QString>)> done) const;

    // A POST without account: content type and device identifier. None for an unusable address.
    std::optional<QNetworkRequest> post(Endpoint endpoint) const;
    // A POST for the user's account, headers in the order content type, authorization, device
    // identifier. None when the token is empty or not a plain token, or when the address is
    // neither HTTPS nor loopback: the token is not sent anywhere else.
    std::optional<QNetworkRequest> authorizedPost(Endpoint endpoint, const QString& token) const;
    // The GET of the lesson feed or the update feed: no header of our own, 12-second time-out.
    std::optional<QNetworkRequest> get(Endpoint endpoint) const;
    // The reply limit that a request built here carries (the smallest for any other request).
    static qint64 replyLimit(const QNetworkRequest& request);

    // True for https addresses and for http addresses whose host is a loopback address.
    static bool mayCarryToken(const QUrl& url);

    // Sends a POST with `body`, or a GET when `body` is none; `done` runs once on this thread.
    // The request's time-out ends it however the bytes come, and a reply beyond its limit is
    // dropped at once: both are failures.
    void send(const QNetworkRequest& request, std::optional<QByteArray> body, Done done);
    // Sends a POST and forgets it: the reply is discarded when it arrives.
    void sendDetached(const QNetworkRequest& request, const QByteArray& body);

private:
    QNetworkAccessManager& manager();
    QSettings& settings() const;

    QNetworkAccessManager* manager_ = nullptr;
    QNetworkAccessManager* ownManager_ = nullptr;
    QSettings* settings_ = nullptr;
    QString machineIdFile_;
    TokenSource tokenSource_;
    int postTimeoutMs_ = postTimeoutMs;
    int getTimeoutMs_ = lessonsTimeoutMs;
};

} // namespace vesko
