/*
 * Pairs the real clock with a wait that processes Qt events.
 */
#pragma once

#include "platform/RunLoop.h"

namespace vesko {

class QtRunLoop final : public RunLoop {
public:
    Clock::time_point now() const override { return Clock::now(); }
    void runFor(std::chrono::milliseconds limit) override;
};

} // namespace vesko
