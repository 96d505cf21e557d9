#pragma once

#include "platform/RunLoop.h"

#include <functional>
#include <vector>

namespace vesko {

// Virtual time: runFor() moves the clock on and runs what was scheduled up to then.
class FakeRunLoop final : public RunLoop {
public:
    Clock::time_point now() const override { return m_now; }
    void runFor(std::chrono::milliseconds limit) override;

    void schedule(std::chrono::milliseconds delay, std::function<void()> action);
    std::chrono::milliseconds elapsed() const;
    int turns() const { return m_turns; }

private:
    struct Pending {
        Clock::time_point at;
        std::function<void()> action;
    };
    Clock::time_point m_start{};
    Clock::time_point m_now{};
    std::vector<Pending> m_pending;
    int m_turns = 0;
};

} // namespace vesko
