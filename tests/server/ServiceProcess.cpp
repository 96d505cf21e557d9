/*
 * Starts the service as a child process with its standard output on a pipe. runService reads until
 * that output ends and then collects the exit code. ServiceProcess reads only the line that names
 * the port and keeps the child running until stop or destruction.
 */
#include "ServiceProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace vesko::test {

namespace {

pid_t spawn(const std::vector<std::string>& args, int& outFd) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's output must be joined to the pipe before the original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> argv{VESKO_SERVICE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // The pointers lead into argv's strings, so argv must not change from here on.
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, VESKO_SERVICE_EXE, &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this end open, reading would never reach the end of the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start " VESKO_SERVICE_EXE);
    }
    outFd = fds[0];
    return pid;
}

// A child ended by a signal has no exit code and gives -1.
int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ProcessResult runService(const std::vector<std::string>& args) {
    int fd = -1;
    pid_t pid = spawn(args, fd);
    ProcessResult result;
    char buf[4096];
    ssize_t n;
    // The output is drained before waiting, since a child facing a full pipe would block and never
    // exit.
    while ((n = read(fd, buf, sizeof buf)) > 0)
        result.out.append(buf, static_cast<size_t>(n));
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = exitCodeOf(status);
    return result;
}

std::string runServiceLine(const std::vector<std::string>& args) {
    std::string line = runService(args).out;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

UniqueTempDir::UniqueTempDir() {
    // mkdtemp writes the final name over the X's in place.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vesko-service-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

UniqueTempDir::~UniqueTempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ServiceProcess::ServiceProcess(const std::filesystem::path& db,
                               const std::vector<std::string>& extra) {
    // Port 0 lets the system choose a free port, which the printed line then tells.
    std::vector<std::string> args{"serve", "--port", "0", "--db", db.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    int fd = -1;
    pid_ = spawn(args, fd);
    // Read the one line it prints, giving up after ten seconds.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Short waits let the loop check its deadline again.
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    // Kept open while the child runs, because writing to a pipe without a reader raises SIGPIPE.
    outFd_ = fd;
    const std::string prefix = "listening on http://127.0.0.1:";
    const auto end = line.find('\n');
    int port = 0;
    // The number must fill the line after the prefix: "47615" passes, while "47615x" stops parsing
    // before the line's end and is refused.
    auto [rest, ec] = std::from_chars(line.data() + std::min(prefix.size(), line.size()),
                                      line.data() + std::min(end, line.size()), port);
    if (line.rfind(prefix, 0) != 0 || end == std::string::npos || ec != std::errc() ||
        rest != line.data() + end || port <= 0) {
        // The destructor does not run after a throw here, so the child is ended and its pipe
        // closed first.
        stop(SIGKILL);
        throw std::runtime_error("service did not report its port: '" + line + "'");
    }
    port_ = port;
}

ServiceProcess::~ServiceProcess() {
    stop(SIGKILL);
}

int ServiceProcess::stop(int signal) {
    // Makes a second stop harmless, such as the destructor's after an explicit one; kill with pid
    // -1 would signal every process it may reach.
    if (pid_ < 0) return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(outFd_);
    outFd_ = -1;
    return exitCodeOf(status);
}

} // namespace vesko::test
