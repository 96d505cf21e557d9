#pragma once

#include <cstdint>
#include <functional>

namespace vesko {

// One system-wide key combination that reaches the application whichever window is in front.
// Combinations are given in the stored form: a macOS virtual key code and a Carbon mask.
class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys() = default;

    // Sets the callback run on the main thread for every press of the registered combination.
    // False when global keys cannot be received at all (no X11 connection).
    virtual bool installHandler(std::function<void()> handler) = 0;
    virtual void removeHandler() = 0;

    // Makes the combination the registered one. False when it cannot be mapped or another client
    // already holds it; nothing is registered then.
    virtual bool registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) = 0;
    virtual void unregisterHotKey() = 0;
};

} // namespace vesko
