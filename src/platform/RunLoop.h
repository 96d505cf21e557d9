#pragma once

#include <chrono>

namespace vesko {

// The main thread's event loop, for the few places that wait while letting it turn.
class RunLoop {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~RunLoop() = default;

    virtual Clock::time_point now() const = 0;
    // Handles pending non-input events, waiting for them at most `limit`. User input stays queued
    // so a wait never starts a second action of the user.
    virtual void runFor(std::chrono::milliseconds limit) = 0;
};

} // namespace vesko
