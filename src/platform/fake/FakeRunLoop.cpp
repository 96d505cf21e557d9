/*
 * Plays a run loop on a virtual clock: schedule() files an action under an absolute time, and
 * runFor() jumps the clock forward without sleeping, then runs what has fallen due, earliest
 * first.
 */
#include "platform/fake/FakeRunLoop.h"

#include <algorithm>

namespace vesko {

void FakeRunLoop::runFor(std::chrono::milliseconds limit) {
    ++m_turns;
    // Moved before the actions run: after runFor(100) from 0, an action due at 30 reads 100, and
    // what it schedules with delay 0 waits for another runFor().
    m_now += limit;
    // Actions may schedule further actions or turn the loop again; take the due ones out first.
    std::vector<Pending> due;
    auto split = std::stable_partition(m_pending.begin(), m_pending.end(),
                                       [&](const Pending& p) { return p.at > m_now; });
    std::move(split, m_pending.end(), std::back_inserter(due));
    m_pending.erase(split, m_pending.end());
    // Stable, so actions due at the same moment run in the order they were scheduled.
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a.at < b.at; });
    for (auto& pending : due)
        pending.action();
}

void FakeRunLoop::schedule(std::chrono::milliseconds delay, std::function<void()> action) {
    m_pending.push_back({m_now + delay, std::move(action)});
}

std::chrono::milliseconds FakeRunLoop::elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_now - m_start);
}

} // namespace vesko
