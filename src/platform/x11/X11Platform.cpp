/*
 * Puts together the X11 and Qt implementations behind the platform interfaces and returns them as
 * one set that owns them. The key synthesizer, modifier state, hot keys, keyboard layout and input
 * trust share one X11Display, which lives until the last holder of the pointer is gone.
 */
#include "platform/Platform.h"

#include "platform/qt/QSettingsDefaults.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtKeyMonitor.h"
#include "platform/qt/QtRunLoop.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11GlobalHotkeys.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11PrimarySelection.h"

#include <QGuiApplication>

namespace vesko {

PlatformServices createNativePlatform() {
    auto display = std::make_shared<X11Display>();
    PlatformServices services;
    // QGuiApplication::clipboard() needs the application object, so that must exist before this
    // runs.
    services.clipboard = std::make_unique<QtClipboard>(QGuiApplication::clipboard());
    services.primarySelection = std::make_unique<X11PrimarySelection>();
    services.keys = std::make_unique<X11KeySynthesizer>(display);
    services.modifiers = std::make_unique<X11ModifierState>(display);
    services.hotkeys = std::make_unique<X11GlobalHotkeys>(display);
    services.keyboardLayout = std::make_unique<X11KeyboardLayout>(display);
    services.trust = std::make_unique<X11InputTrust>(display);
    services.runLoop = std::make_unique<QtRunLoop>();
    services.defaults = std::make_unique<QSettingsDefaults>();
    services.keyMonitor = std::make_unique<QtKeyMonitor>();
    return services;
}

} // namespace vesko
