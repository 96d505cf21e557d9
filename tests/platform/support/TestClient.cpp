/*
 * Talks to a child process in lines of text: commands go to its standard input and answers come
 * back on its standard output. Callers start it first; showField and dump then go through command,
 * which writes one line and reads until the wanted answer. All reading passes through readLine,
 * which sets aside the copy reports that can arrive between answers, so that copyTimeAfter can
 * search them later.
 */
#include "TestClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTimer>

#include <utility>

namespace vesko::test {

TestClient::TestClient() {
    m_process.setProgram(QStringLiteral(VESKO_X11_TEST_CLIENT));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

TestClient::~TestClient() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.write("quit\n");
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool TestClient::start(const QString& display) {
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        m_process.setProcessEnvironment(env);
    }
    m_process.start();
    return m_process.waitForStarted(10000);
}

bool TestClient::readLine(QString& line, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (true) {
        while (m_process.canReadLine()) {
            // canReadLine holds only for a complete line, so the one character chopped off is its
            // newline.
            line = QString::fromUtf8(m_process.readLine()).chopped(1);
            if (line.startsWith(QLatin1String("copied "))) {
                m_copies.push_back(line.mid(7).toLongLong());
                continue;
            }
            return true;
        }
        if (clock.elapsed() > timeout.count() || m_process.state() == QProcess::NotRunning)
            return false;
        // WaitForMoreEvents blocks until something happens; without this 5 ms timer a silent
        // client would keep the loop from reaching its timeout check.
        QTimer wake;
        wake.start(5);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// The timeout starts afresh for each line read, so unrelated answers, which are dropped, can
// stretch the total wait.
bool TestClient::command(const QString& line, const QString& expected,
                         std::chrono::milliseconds timeout) {
    m_process.write((line + u'\n').toUtf8());
    QString answer;
    while (readLine(answer, timeout))
        if (answer.startsWith(expected)) return true;
    return false;
}

bool TestClient::showField(const QString& text) {
    return command(QStringLiteral("field ") + text, QStringLiteral("ready"));
}

QStringList TestClient::dump() {
    if (!command(QStringLiteral("dump"), QStringLiteral("dump "))) return {};
    QStringList lines;
    QString line;
    while (readLine(line, std::chrono::seconds(60))) {
        if (line == QLatin1String("end")) return lines;
        lines << line;
    }
    return {};
}

std::optional<std::int64_t> TestClient::copyTimeAfter(std::int64_t afterNs,
                                                      std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (true) {
        QString ignored;
        while (m_process.canReadLine())
            readLine(ignored, std::chrono::milliseconds(0));
        for (std::int64_t copied : m_copies)
            if (copied >= afterNs) {
                // Later reports go too: with 100, 250 and 300 stored, asking for 200 returns 250
                // and forgets 300.
                m_copies.clear();
                return copied;
            }
        if (clock.elapsed() > timeout.count()) return std::nullopt;
        QTimer wake;
        wake.start(5);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace vesko::test
