// The command line of vesko-service:
//   serve [--db PATH] [--host H] [--port N] [--lessons FILE] [--stroke-data DIR]
//         [--update-version V] [--update-url U] [--sync-reply-budget BYTES]
//   token create [--db PATH] [--account NAME]
//   translation set [--db PATH] ZH VI [--model M]
//   translation queue [--db PATH]
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesko::service {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { serve, tokenCreate, translationSet, translationQueue, help };

struct CommandLine {
    Command command = Command::help;
    std::string dbPath;
    std::string host = "127.0.0.1";
    int port = 47615; // the app's embedded default address; 0 picks a free port
    std::string lessonsPath;
    std::string strokeDataDir;
    std::string updateVersion;
    std::string updateUrl;
    std::optional<std::size_t> syncReplyBudget; // the service's default when absent
    std::string account = "default";
    std::string zh;
    std::string vi;
    std::optional<std::string> model;
};

struct Defaults {
    std::string dbPath;
    std::string lessonsPath;
    std::string strokeDataDir;
    std::string version;
};

// Throws UsageError with a message for the user.
CommandLine parseCommandLine(const std::vector<std::string>& args, const Defaults& defaults);

// $XDG_DATA_HOME/vesko-service/service.sqlite, else under ~/.local/share.
std::string defaultDatabasePath();

extern const char* const kUsage;

} // namespace vesko::service
