#pragma once
// Update checks: the feed (setting "updates.feedURL", by default the web service's
// "/updates/latest.json") names the latest version and where to get it; the check compares it
// with the running version and tells the user the outcome.

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace vesko {

class UpdateController : public QObject {
    Q_OBJECT

public:
    enum class Outcome { upToDate, available, failed };
    struct Result {
        Outcome outcome = Outcome::failed;
        QString version; // the feed's version, for `available`
        QString url;     // where to get it, for `available` (may be empty)
    };

    explicit UpdateController(QObject* parent = nullptr);

    // The feed address from the user's settings; invalid when it is not a usable address.
    static QUrl feedURL();
    // The feed's JSON {"version": "...", "url": "..."} against the running version.
    static Result evaluate(const QByteArray& feed, const QString& runningVersion);
    // The text that tells the user the outcome, in the current UI language.
    static QString message(const Result& result);

    // Replaceable for tests; by default a message box.
    std::function<void(const QString& text)> present;

public slots:
    // Asks the feed once and presents the outcome when the answer (or the failure) arrives.
    void checkForUpdates();

signals:
    void checked(vesko::UpdateController::Result result);

private:
    bool m_checking = false;
};

// The holder of the update controller, created started at launch and kept for the process.
class UpdaterService {
public:
    UpdaterService() = default;
    UpdateController& controller() { return m_controller; }

private:
    UpdateController m_controller;
};

} // namespace vesko
