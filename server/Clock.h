// The one place the service reads the time, so tests and callers can fix it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace vesko::service {

// Whole seconds since 1970-01-01 UTC.
using Clock = std::function<std::int64_t()>;

inline Clock systemClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
}

} // namespace vesko::service
