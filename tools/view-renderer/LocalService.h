#pragma once
// Runs the local web service (vesko-service) on a free loopback port with a throw-away
// database, for the view renderer and the tests that need the stroke data.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

namespace vesko {

class LocalService {
public:
    // Starts `executable serve --port 0 --db <temp>` and waits up to `timeoutMs` for the
    // address it prints. isRunning() tells whether that worked.
    explicit LocalService(const QString& executable, int timeoutMs = 10000);
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    bool isRunning() const { return m_url.isValid(); }
    // "http://127.0.0.1:PORT", or invalid when the service did not start.
    QUrl url() const { return m_url; }
    // Stops the service (SIGTERM, then kill) and waits for it.
    void stop();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QUrl m_url;
};

} // namespace vesko
