#pragma once
// A process and the processes it started, as /proc shows them: for counting the web engine's
// page processes and for measuring what a program costs in memory with all its children.

#include <sys/types.h>

#include <string>
#include <vector>

namespace vesko {

struct ProcessInfo {
    pid_t pid = 0;
    std::string commandLine; // arguments joined by spaces
    long long pssKiB = 0;    // proportional set size, from /proc/<pid>/smaps_rollup
};

// `root` and every descendant of it, root first; processes that end meanwhile are left out.
std::vector<ProcessInfo> processTree(pid_t root);

// The sum of the processes' proportional set sizes, in KiB.
long long totalPssKiB(const std::vector<ProcessInfo>& processes);

// How many of the processes are page processes of the web engine (Chromium's renderers).
int rendererCount(const std::vector<ProcessInfo>& processes);

} // namespace vesko
