/*
 * Fetches the update feed, compares its version with the running one and reports the outcome to
 * the user. checkForUpdates sends the request, evaluate turns the reply into a Result, and that
 * Result goes first to the checked signal and then, as text from message, to the replaceable
 * present function. Failures need no path of their own, because a default Result already means
 * failed. A flag on the controller keeps a second request from starting while one is pending.
 */
#include "app/UpdaterService.h"

#include "platform/Logging.h"
#include "platform/web/WebClient.h"
#include "ui/Localization.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QVersionNumber>

namespace vesko {

UpdateController::UpdateController(QObject* parent) : QObject(parent) {
    present = [](const QString& text) {
        QMessageBox box;
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Vesko"));
        box.setText(text);
        // Lets the user copy the download address that message may append.
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        box.exec();
    };
}

QUrl UpdateController::feedURL() {
    return WebClient::shared().url(WebClient::Endpoint::updateFeed);
}

UpdateController::Result UpdateController::evaluate(const QByteArray& feed,
                                                    const QString& runningVersion) {
    QJsonParseError err{};
    QJsonDocument doc = QJsonDocument::fromJson(feed, &err);
    // An array is valid JSON too, so the object test is separate from the parse error. Only the
    // size is logged, not the body.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcWeb, "update feed: the body (%lld bytes) is not a JSON object",
                  static_cast<long long>(feed.size()));
        return {};
    }
    QJsonObject obj = doc.object();
    if (!obj.value(QStringLiteral("version")).isString()) {
        qCWarning(lcWeb, "update feed: no text \"version\"");
        return {};
    }
    QString latest = obj.value(QStringLiteral("version")).toString().trimmed();
    QVersionNumber latestNumber = QVersionNumber::fromString(latest);
    QVersionNumber running = QVersionNumber::fromString(runningVersion);
    // Parsing reads the leading numeric segments only: "1.4.0-beta" counts as 1.4.0, while "v1.4"
    // has none and gives a null number.
    if (latestNumber.isNull()) {
        qCWarning(lcWeb, "update feed: \"version\" is not a version number");
        return {};
    }
    // Segments compare as numbers, so 1.10.0 is newer than 1.9.3. A longer number with the same
    // start is also newer (1.4.0 against 1.4), and a running version that does not parse is older
    // than whatever the feed names.
    if (QVersionNumber::compare(latestNumber, running) <= 0) return {Outcome::upToDate, {}, {}};
    // A missing or non-text "url" becomes an empty string and does not fail the check; message
    // then leaves the address out.
    QString url = obj.value(QStringLiteral("url")).toString();
    return {Outcome::available, latest, url};
}

QString UpdateController::message(const Result& result) {
    const Localization& loc = Localization::shared();
    switch (result.outcome) {
    case Outcome::upToDate:
        return loc.text(QStringLiteral("Vesko đang là bản mới nhất."),
                        QStringLiteral("Vesko 已是最新版本。"),
                        QStringLiteral("Vesko is up to date."));
    case Outcome::available: {
        QString text =
            loc.text(QStringLiteral("Đã có phiên bản %1."), QStringLiteral("已有新版本 %1。"),
                     QStringLiteral("Version %1 is available."))
                .arg(result.version);
        // Appended after arg has run, so a sequence such as %20 in the address is not taken for a
        // placeholder.
        if (!result.url.isEmpty()) text += QStringLiteral("\n") + result.url;
        return text;
    }
    case Outcome::failed:
        break;
    }
    return loc.text(QStringLiteral("Không kiểm tra được bản cập nhật."),
                    QStringLiteral("無法檢查更新。"),
                    QStringLiteral("Could not check for updates."));
}

void UpdateController::checkForUpdates() {
    if (m_checking) return;
    // The shared client bounds the feed like every other reply: a small body, and a time-out
    // on the whole request rather than on idle time.
    std::optional<QNetworkRequest> request =
        WebClient::shared().get(WebClient::Endpoint::updateFeed);
    // Without a request no reply will come, so the failure is reported here, before m_checking is
    // set; a later call can try again.
    if (!request) {
        Result r;
        emit checked(r);
        if (present) present(message(r));
        return;
    }
    m_checking = true;
    // The reply can arrive after the controller is destroyed; the pointer is null by then and the
    // callback returns without touching it.
    QPointer<UpdateController> self(this);
    WebClient::shared().send(*request, std::nullopt, [self](std::optional<QByteArray> body) {
        if (!self) return;
        // Cleared before the outcome is reported, because the default present blocks in a message
        // box whose event loop may deliver another check request.
        self->m_checking = false;
        Result r;
        if (body) r = evaluate(*body, QCoreApplication::applicationVersion());
        emit self->checked(r);
        if (self->present) self->present(message(r));
    });
}

} // namespace vesko
