#include "platform/KeyMonitor.h"

#include "platform/MacKeyCodes.h"

#include <QKeyEvent>

#include <array>

namespace vesko {
namespace {

// Keys that only change the modifier or lock state. Judged by what the key means in the layout
// (its Qt key), so a Caps Lock remapped to Escape still counts as a key.
constexpr std::array<int, 13> modifierKeys{
    Qt::Key_Shift,    Qt::Key_Control, Qt::Key_Meta,        Qt::Key_Alt,     Qt::Key_AltGr,
    Qt::Key_CapsLock, Qt::Key_NumLock, Qt::Key_ScrollLock,  Qt::Key_Super_L, Qt::Key_Super_R,
    Qt::Key_Hyper_L,  Qt::Key_Hyper_R, Qt::Key_Mode_switch,
};

} // namespace

std::optional<KeyDown> keyDownFrom(const QKeyEvent& event, QWindow* window) {
    for (int key : modifierKeys)
        if (event.key() == key) return std::nullopt;
    return KeyDown{MacKeyCodes::fromKeyEvent(event), event.modifiers(), window};
}

} // namespace vesko
