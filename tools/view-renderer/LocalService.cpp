/*
 * Starts a child process, reads its output until a line gives the loopback address, and keeps that
 * address as the sign of success. The constructor returns quietly on failure, leaving m_url
 * invalid, and stop() clears it again. The destructor body calls stop() before the members go, so
 * the process is ended before its database directory is removed.
 */
#include "LocalService.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

namespace vesko {

LocalService::LocalService(const QString& executable, int timeoutMs) {
    if (!m_dir.isValid()) return;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The service goes with its parent, even when the parent is killed.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(executable,
                    {QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--db"), m_dir.filePath(QStringLiteral("service.sqlite"))});
    if (!m_process.waitForStarted(timeoutMs)) return;

    static const QRegularExpression listening(
        QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
    // One deadline covers the whole wait, however many lines come before the address; the start
    // itself had its own timeoutMs.
    QDeadlineTimer deadline(timeoutMs);
    QByteArray out;
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        if (!m_process.canReadLine() &&
            !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            continue;
        // Only complete lines are matched, so a port number cut off halfway is not taken for the
        // address.
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine());
            const auto match = listening.match(line);
            if (match.hasMatch()) {
                m_url = QUrl(match.captured(1));
                return;
            }
        }
    }
}

LocalService::~LocalService() {
    stop();
}

void LocalService::stop() {
    m_url = QUrl();
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

} // namespace vesko
