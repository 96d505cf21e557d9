#pragma once

#include "platform/Clipboard.h"
#include "platform/GlobalHotkeys.h"
#include "platform/InputTrust.h"
#include "platform/KeyMonitor.h"
#include "platform/KeySynthesizer.h"
#include "platform/KeyboardLayout.h"
#include "platform/ModifierState.h"
#include "platform/PrimarySelection.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"

#include <memory>

namespace vesko {

// The desktop facilities the application needs, created once by the composition root.
struct PlatformServices {
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<PrimarySelection> primarySelection;
    std::unique_ptr<KeySynthesizer> keys;
    std::unique_ptr<ModifierState> modifiers;
    std::unique_ptr<GlobalHotkeys> hotkeys;
    std::unique_ptr<KeyboardLayout> keyboardLayout;
    std::unique_ptr<InputTrust> trust;
    std::unique_ptr<RunLoop> runLoop;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<KeyMonitor> keyMonitor;
};

// The X11 desktop. Needs a QGuiApplication; global keys work only when Qt runs on xcb, and every
// facility degrades to "unavailable" without an X server.
PlatformServices createNativePlatform();

} // namespace vesko
