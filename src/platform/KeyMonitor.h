#pragma once

#include <Qt>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QWindow;

namespace vesko {

// One key-down as the models see it: the key's macOS virtual key code (none for a key the
// position table does not know), the modifiers held with it and the application window it was
// typed into (none when unknown), so a model can leave other windows' keys alone.
struct KeyDown {
    std::optional<std::uint32_t> keyCode;
    Qt::KeyboardModifiers modifiers;
    QWindow* window = nullptr;
};

// The key-down of a Qt key press delivered to `window`. None for a modifier or lock key pressed
// alone (Shift, Control, Alt, Super, Caps Lock and the like): the stored hot keys come from a
// platform where those only change the modifier flags and never make a key-down of their own.
std::optional<KeyDown> keyDownFrom(const QKeyEvent& event, QWindow* window = nullptr);

// Application-local key-down monitors: while one is installed, every key-down delivered to a
// window of this application is first offered to its handler; a handler that answers true
// consumes the key, which then reaches no window, item or shortcut of the application.
class KeyMonitor {
public:
    using Handler = std::function<bool(const KeyDown&)>;

    // An installed monitor; destroying it removes the monitor, also from inside its handler.
    class Handle {
    public:
        virtual ~Handle() = default;
    };

    virtual ~KeyMonitor() = default;

    // None when the platform cannot watch the application's keys.
    virtual std::unique_ptr<Handle> addLocalKeyDownMonitor(Handler handler) = 0;
};

} // namespace vesko
