/*
 * Takes one snapshot of all parent links from /proc, then walks down from a root process and reads
 * each process's command line and memory share. The totals and the renderer count work on the
 * resulting list and do not touch /proc again. Processes may end between the snapshot and the
 * walk, so every read may fail and is then passed over.
 */
#include "ProcessTree.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace vesko {

namespace {

// The parent of every process now running.
std::multimap<pid_t, pid_t> childrenByParent() {
    std::multimap<pid_t, pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Keeps only names that are numbers throughout: "self" or "12x" leaves end on a letter and
        // is skipped.
        if (!end || *end != '\0' || pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // The command name in parentheses may hold spaces and parentheses: read after the last.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        // For "12 (a) b) S 1 ..." the rest is " S 1 ...", which gives state S and parent 1.
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        long parent = 0;
        if (rest >> state >> parent)
            children.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
    }
    closedir(proc);
    return children;
}

bool describe(pid_t pid, ProcessInfo& info) {
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream cmdline(dir + "/cmdline", std::ios::binary);
    if (!cmdline) return false;
    std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    for (char& c : args)
        if (c == '\0') c = ' ';
    info.pid = pid;
    info.commandLine = args;
    // When the rollup cannot be read, pssKiB stays 0 but the process is still listed.
    std::ifstream rollup(dir + "/smaps_rollup");
    std::string key;
    long long value = 0;
    std::string unit;
    while (rollup >> key) {
        if (key == "Pss:") {
            rollup >> value >> unit;
            info.pssKiB = value;
            break;
        }
        // Skips the rest of a line that is not wanted, so the next key read is the first word of a
        // line.
        rollup.ignore(1 << 20, '\n');
    }
    return true;
}

} // namespace

std::vector<ProcessInfo> processTree(pid_t root) {
    const std::multimap<pid_t, pid_t> children = childrenByParent();
    std::vector<ProcessInfo> out;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        const pid_t pid = todo.back();
        todo.pop_back();
        ProcessInfo info;
        // A process that has gone is left out, yet its children from the snapshot are still
        // visited.
        if (describe(pid, info)) out.push_back(info);
        const auto [first, last] = children.equal_range(pid);
        for (auto it = first; it != last; ++it)
            todo.push_back(it->second);
    }
    return out;
}

long long totalPssKiB(const std::vector<ProcessInfo>& processes) {
    long long total = 0;
    for (const ProcessInfo& p : processes)
        total += p.pssKiB;
    return total;
}

int rendererCount(const std::vector<ProcessInfo>& processes) {
    int n = 0;
    for (const ProcessInfo& p : processes)
        if (p.commandLine.find("--type=renderer") != std::string::npos) ++n;
    return n;
}

} // namespace vesko
