#pragma once

#include "platform/GlobalHotkeys.h"
#include "platform/x11/HotkeyPressFilter.h"
#include "platform/x11/X11RawKeyReleases.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <memory>

namespace vesko {

class X11Display;

// A passive key grab on the root window through Qt's own xcb connection, so that the presses
// arrive in Qt's event stream; a native event filter picks them out. The grab is repeated with
// Caps Lock and Num Lock so that the combination works whatever their state. Releases of the key
// are also taken from raw input, since a dropped grab sends them to another window.
class X11GlobalHotkeys final : public GlobalHotkeys, private QAbstractNativeEventFilter {
public:
    explicit X11GlobalHotkeys(std::shared_ptr<X11Display> display);
    ~X11GlobalHotkeys() override;

    bool installHandler(std::function<void()> handler) override;
    void removeHandler() override;
    bool registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) override;
    void unregisterHotKey() override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    std::uint16_t numLockMask();
    void ungrab(std::uint8_t keycode, std::uint16_t modifiers);

    std::shared_ptr<X11Display> m_display;
    std::function<void()> m_handler;
    bool m_filterInstalled = false;
    bool m_grabbed = false;
    std::uint8_t m_keycode = 0;
    std::uint16_t m_modifiers = 0;
    std::uint16_t m_numLock = 0;
    HotkeyPressFilter m_presses;
    X11RawKeyReleases m_rawReleases;
    QObject m_context; // receives the queued calls of the handler; dies with this object
};

} // namespace vesko
