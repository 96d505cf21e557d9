// Runs the real vesko-service binary for a test: admin commands, and a server on a free
// loopback port inside a temporary directory that is removed afterwards.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vesko::test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
};

// Runs the service binary with the arguments and waits for it.
ProcessResult runService(const std::vector<std::string>& args);

// The one line a command such as "token create" prints, without its line end.
std::string runServiceLine(const std::vector<std::string>& args);

// A folder of a name no other process has (mkdtemp), removed with everything in it. (The study
// tests' TempDir is named after the running test instead.)
class UniqueTempDir {
public:
    UniqueTempDir();
    ~UniqueTempDir();
    UniqueTempDir(const UniqueTempDir&) = delete;
    UniqueTempDir& operator=(const UniqueTempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class ServiceProcess {
public:
    // Starts "serve --port 0 --db DB" plus the extra arguments and reads the port it prints.
    ServiceProcess(const std::filesystem::path& db, const std::vector<std::string>& extra = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    int port() const { return port_; }
    // Sends the signal and returns the exit code (-1 when it did not exit normally).
    int stop(int signal);

private:
    pid_t pid_ = -1;
    int outFd_ = -1; // kept open so the service never writes into a closed pipe
    int port_ = 0;
};

} // namespace vesko::test
