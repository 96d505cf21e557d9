#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace vesko::test {

// An Xvfb of its own for one test process. The server picks a free display number itself
// (-displayfd), so parallel tests never race for one.
class XvfbServer {
public:
    explicit XvfbServer(std::vector<std::string> extraArguments = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Empty on success, else what went wrong.
    std::string start();
    void stop();
    // ":N" once started.
    const std::string& display() const { return m_display; }

private:
    std::vector<std::string> m_arguments;
    pid_t m_pid = -1;
    std::string m_display;
};

} // namespace vesko::test
