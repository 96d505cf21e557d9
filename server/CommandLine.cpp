/*
 * Turns the program's arguments into one CommandLine value, or throws UsageError with text meant
 * for the user. The first one or two words pick the command, the command decides which options are
 * known, and what follows is sorted into option values and positional words. Options map to string
 * targets, so numeric values are kept as text during the scan and converted after it. Checks on
 * empty or surplus values come last, when the defaults have been overwritten.
 */
#include "CommandLine.h"

#include <charconv>
#include <cstdlib>
#include <map>

namespace vesko::service {

const char* const kUsage =
    "usage:\n"
    "  vesko-service serve [--db PATH] [--host 127.0.0.1] [--port N (47615; 0 = any)]\n"
    "                      [--lessons FILE] [--stroke-data DIR] [--update-version V] [--update-url "
    "U]\n"
    "                      [--sync-reply-budget BYTES (1 to 8388608, the default)]\n"
    "  vesko-service token create [--db PATH] [--account NAME]\n"
    "  vesko-service translation set [--db PATH] ZH VI [--model M]\n"
    "  vesko-service translation queue [--db PATH]\n";

namespace {

// from_chars skips no blanks and takes no plus sign, and the test on end refuses leftovers: "80x"
// stops at the x and fails, while "-1" and "70000" parse but fall outside the range.
int parsePort(const std::string& text) {
    int port = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
        throw UsageError("--port takes a number from 0 to 65535");
    return port;
}

// A sync reply can only be made smaller than the default: the clients refuse one of 16 MiB.
std::size_t parseReplyBudget(const std::string& text) {
    // 8 shifted left by 20 bits is 8 * 1048576 = 8388608, the figure the usage text and the error
    // message also spell out; change all three together.
    constexpr std::size_t kLargest = 8u << 20;
    std::size_t bytes = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (ec != std::errc() || end != text.data() + text.size() || bytes < 1 || bytes > kLargest)
        throw UsageError("--sync-reply-budget takes a number of bytes from 1 to 8388608");
    return bytes;
}

} // namespace

std::string defaultDatabasePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask. With HOME unset or empty too, the
    // path starts at the current folder: ./.local/share/vesko-service/service.sqlite.
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return base + "/vesko-service/service.sqlite";
}

CommandLine parseCommandLine(const std::vector<std::string>& args, const Defaults& defaults) {
    CommandLine cl;
    cl.dbPath = defaults.dbPath;
    cl.lessonsPath = defaults.lessonsPath;
    cl.strokeDataDir = defaults.strokeDataDir;
    cl.updateVersion = defaults.version;

    // How many leading arguments name the command; the option scan starts just past them.
    std::size_t words = 0;
    // The arguments come without the program's name, so args[0] is the command. Help returns
    // before the checks at the end and so works even with an empty default database path.
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        cl.command = Command::help;
        return cl;
    }
    if (args[0] == "serve") {
        cl.command = Command::serve;
        words = 1;
    } else if (args.size() >= 2 && args[0] == "token" && args[1] == "create") {
        cl.command = Command::tokenCreate;
        words = 2;
    } else if (args.size() >= 2 && args[0] == "translation" && args[1] == "set") {
        cl.command = Command::translationSet;
        words = 2;
    } else if (args.size() >= 2 && args[0] == "translation" && args[1] == "queue") {
        cl.command = Command::translationQueue;
        words = 2;
    } else {
        throw UsageError("unknown command: " + args[0]);
    }

    // Which options each command takes.
    std::map<std::string, std::string*> options{{"--db", &cl.dbPath}};
    std::string modelText;
    // Tells `--model ""`, which stores an empty model, from no --model at all, which leaves
    // cl.model without a value.
    bool modelGiven = false;
    std::string portText;
    std::string budgetText;
    switch (cl.command) {
    case Command::serve:
        options.insert({{"--host", &cl.host},
                        {"--port", &portText},
                        {"--lessons", &cl.lessonsPath},
                        {"--stroke-data", &cl.strokeDataDir},
                        {"--update-version", &cl.updateVersion},
                        {"--update-url", &cl.updateUrl},
                        {"--sync-reply-budget", &budgetText}});
        break;
    case Command::tokenCreate:
        options.insert({"--account", &cl.account});
        break;
    case Command::translationSet:
        options.insert({"--model", &modelText});
        break;
    case Command::translationQueue:
    case Command::help:
        break;
    }

    std::vector<std::string> positional;
    for (std::size_t i = words; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Options match by their whole name, so `--port=80` is unknown. The next argument is the
        // value whatever it looks like: `--db --port` sets the path to "--port". A repeated option
        // keeps its last value, and a word with a single dash counts as positional.
        if (a.rfind("--", 0) == 0) {
            auto it = options.find(a);
            if (it == options.end()) throw UsageError("unknown option: " + a);
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            *it->second = args[++i];
            if (a == "--model") modelGiven = true;
        } else {
            positional.push_back(a);
        }
    }
    // An empty text means the option was not given, so the default port or reply budget stays.
    if (!portText.empty()) cl.port = parsePort(portText);
    if (!budgetText.empty()) cl.syncReplyBudget = parseReplyBudget(budgetText);
    if (modelGiven) cl.model = modelText;

    if (cl.command == Command::translationSet) {
        if (positional.size() != 2) throw UsageError("translation set takes ZH and VI");
        cl.zh = positional[0];
        cl.vi = positional[1];
        if (cl.zh.empty() || cl.vi.empty()) throw UsageError("ZH and VI must not be empty");
    } else if (!positional.empty()) {
        throw UsageError("unexpected argument: " + positional[0]);
    }
    if (cl.dbPath.empty()) throw UsageError("--db must not be empty");
    if (cl.command == Command::tokenCreate && cl.account.empty())
        throw UsageError("--account must not be empty");
    return cl;
}

} // namespace vesko::service
