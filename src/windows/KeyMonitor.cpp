#include "windows/KeyMonitor.h"

#include "platform/MacKeyCodes.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace vesko {
KeyMonitor::KeyMonitor(Handler handler, QWindow* onlyWindow)
    : handler_(std::move(handler)), onlyWindow_(onlyWindow), restrictToWindow_(onlyWindow) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KeyMonitor::~KeyMonitor() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

std::optional<std::uint16_t> KeyMonitor::keyCodeOf(const QKeyEvent& event) {
    const std::optional<std::uint32_t> code = MacKeyCodes::fromKeyEvent(event);
    if (!code || *code > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(*code);
}

std::uint64_t KeyMonitor::modifierFlagsOf(const QKeyEvent& event) {
    // Qt's Meta is the Super key on X11, which stands in for Command.
    const Qt::KeyboardModifiers m = event.modifiers();
    std::uint64_t flags = 0;
    if (m & Qt::ShiftModifier) flags |= shiftFlag;
    if (m & Qt::ControlModifier) flags |= controlFlag;
    if (m & Qt::AltModifier) flags |= optionFlag;
    if (m & Qt::MetaModifier) flags |= commandFlag;
    return flags;
}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    // A key press reaches the window first and then its items; only the window's delivery is
    // offered, so a key is handled once.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
    if (restrictToWindow_ && watched != onlyWindow_.data()) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const std::optional<std::uint16_t> code = keyCodeOf(key);
    if (!code) return false;
    return handler_ && handler_(*code, modifierFlagsOf(key));
}

} // namespace vesko
