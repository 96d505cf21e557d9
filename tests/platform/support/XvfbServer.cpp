/*
 * Runs Xvfb as a child process and learns its display number through a pipe. start() forks, the
 * child executes the server with the pipe's write end as -displayfd, and the parent reads until a
 * newline arrives. stop() ends and reaps the child, and the destructor calls it too.
 */
#include "XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesko::test {

XvfbServer::XvfbServer(std::vector<std::string> extraArguments)
    : m_arguments(std::move(extraArguments)) {}

XvfbServer::~XvfbServer() {
    stop();
}

std::string XvfbServer::start() {
    int fds[2];
    if (pipe(fds) != 0) return std::string("pipe: ") + std::strerror(errno);
    const std::string fdText = std::to_string(fds[1]);
    std::vector<std::string> args{"Xvfb",    "-displayfd", fdText,        "-nolisten", "tcp",
                                  "-screen", "0",          "1280x800x24", "-noreset"};
    args.insert(args.end(), m_arguments.begin(), m_arguments.end());

    m_pid = fork();
    if (m_pid < 0) return std::string("fork: ") + std::strerror(errno);
    if (m_pid == 0) {
        // A test that crashes must not leave its server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    // The child must hold the only write end: if Xvfb exits early, read() then returns 0 and the
    // loop ends instead of waiting for the timeout.
    close(fds[1]);

    // Xvfb writes the display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos) {
        // The 20 seconds bound each wait, not the whole loop.
        if (poll(&p, 1, 20000) <= 0) break;
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty()) {
        stop();
        return "Xvfb did not report a display";
    }
    m_display = ":" + number;
    return {};
}

void XvfbServer::stop() {
    // Makes a second call, or one before start(), do nothing; kill() with -1 would signal every
    // process it may.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

} // namespace vesko::test
