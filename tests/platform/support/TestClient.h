#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesko::test {

// Drives one vesko-x11-testclient process. Every wait turns this process's event loop, since
// the client may be reading this process's clipboard meanwhile.
class TestClient {
public:
    TestClient();
    ~TestClient();

    // On DISPLAY, or on the display named.
    bool start(const QString& display = {});
    // Sends one command line and waits for the line that starts with `expected`.
    bool command(const QString& line, const QString& expected,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Shows the field with `text` selected and waits until it has the keyboard focus.
    bool showField(const QString& text);
    // The clipboard as the client sees it, one line per format; empty on failure.
    QStringList dump();
    // The same as one text, for readable comparisons in test failures.
    std::string dumpText() { return dump().join(u'\n').toStdString(); }
    // The first time after `afterNs` at which the client took over the clipboard, in
    // steady-clock nanoseconds (the same clock in every process); waits for it to be reported.
    std::optional<std::int64_t> copyTimeAfter(std::int64_t afterNs,
                                              std::chrono::milliseconds timeout);

private:
    bool readLine(QString& line, std::chrono::milliseconds timeout);
    QProcess m_process;
    std::vector<std::int64_t> m_copies;
};

} // namespace vesko::test
