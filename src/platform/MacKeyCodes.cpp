#include "platform/MacKeyCodes.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <array>
#include <utility>

namespace vesko::MacKeyCodes {
namespace {

// X11 modifier bits (X.h), spelled out so that this file needs no Xlib header.
constexpr std::uint32_t x11Shift = 1u << 0;
constexpr std::uint32_t x11Control = 1u << 2;
constexpr std::uint32_t x11Mod1 = 1u << 3;
constexpr std::uint32_t x11Mod4 = 1u << 6;

constexpr std::uint32_t evdevToX11 = 8;

// macOS virtual key code -> Linux evdev code of the key at the same position.
constexpr auto positions = std::to_array<std::pair<std::uint32_t, std::uint32_t>>({
    {0x00, 30},  // A
    {0x01, 31},  // S
    {0x02, 32},  // D
    {0x03, 33},  // F
    {0x04, 35},  // H
    {0x05, 34},  // G
    {0x06, 44},  // Z
    {0x07, 45},  // X
    {0x08, 46},  // C
    {0x09, 47},  // V
    {0x0A, 86},  // ISO section (the key left of Z on ISO boards)
    {0x0B, 48},  // B
    {0x0C, 16},  // Q
    {0x0D, 17},  // W
    {0x0E, 18},  // E
    {0x0F, 19},  // R
    {0x10, 21},  // Y
    {0x11, 20},  // T
    {0x12, 2},   // 1
    {0x13, 3},   // 2
    {0x14, 4},   // 3
    {0x15, 5},   // 4
    {0x16, 7},   // 6
    {0x17, 6},   // 5
    {0x18, 13},  // =
    {0x19, 10},  // 9
    {0x1A, 8},   // 7
    {0x1B, 12},  // -
    {0x1C, 9},   // 8
    {0x1D, 11},  // 0
    {0x1E, 27},  // ]
    {0x1F, 24},  // O
    {0x20, 22},  // U
    {0x21, 26},  // [
    {0x22, 23},  // I
    {0x23, 25},  // P
    {0x24, 28},  // Return
    {0x25, 38},  // L
    {0x26, 36},  // J
    {0x27, 40},  // '
    {0x28, 37},  // K
    {0x29, 39},  // ;
    {0x2A, 43},  // backslash
    {0x2B, 51},  // ,
    {0x2C, 53},  // /
    {0x2D, 49},  // N
    {0x2E, 50},  // M
    {0x2F, 52},  // .
    {0x30, 15},  // Tab
    {0x31, 57},  // Space
    {0x32, 41},  // `
    {0x33, 14},  // Backspace
    {0x35, 1},   // Escape
    {0x36, 126}, // right Command (right Super)
    {0x37, 125}, // Command (left Super)
    {0x38, 42},  // Shift
    {0x39, 58},  // Caps Lock
    {0x3A, 56},  // Option (left Alt)
    {0x3B, 29},  // Control
    {0x3C, 54},  // right Shift
    {0x3D, 100}, // right Option (right Alt)
    {0x3E, 97},  // right Control
    {0x40, 187}, // F17
    {0x41, 83},  // keypad .
    {0x43, 55},  // keypad *
    {0x45, 78},  // keypad +
    {0x47, 69},  // keypad Clear (Num Lock position)
    {0x48, 115}, // volume up
    {0x49, 114}, // volume down
    {0x4A, 113}, // mute
    {0x4B, 98},  // keypad /
    {0x4C, 96},  // keypad Enter
    {0x4E, 74},  // keypad -
    {0x4F, 188}, // F18
    {0x50, 189}, // F19
    {0x51, 117}, // keypad =
    {0x52, 82},  // keypad 0
    {0x53, 79},  // keypad 1
    {0x54, 80},  // keypad 2
    {0x55, 81},  // keypad 3
    {0x56, 75},  // keypad 4
    {0x57, 76},  // keypad 5
    {0x58, 77},  // keypad 6
    {0x59, 71},  // keypad 7
    {0x5A, 190}, // F20
    {0x5B, 72},  // keypad 8
    {0x5C, 73},  // keypad 9
    {0x5D, 124}, // JIS Yen
    {0x5E, 89},  // JIS underscore (Ro)
    {0x5F, 95},  // JIS keypad comma
    {0x60, 63},  // F5
    {0x61, 64},  // F6
    {0x62, 65},  // F7
    {0x63, 61},  // F3
    {0x64, 66},  // F8
    {0x65, 67},  // F9
    {0x66, 123}, // JIS Eisu (Hanja / Lang2)
    {0x67, 87},  // F11
    {0x68, 122}, // JIS Kana (Hangeul / Lang1)
    {0x69, 183}, // F13
    {0x6A, 186}, // F16
    {0x6B, 184}, // F14
    {0x6D, 68},  // F10
    {0x6F, 88},  // F12
    {0x71, 185}, // F15
    {0x72, 110}, // Help (Insert position)
    {0x73, 102}, // Home
    {0x74, 104}, // Page Up
    {0x75, 111}, // forward Delete
    {0x76, 62},  // F4
    {0x77, 107}, // End
    {0x78, 60},  // F2
    {0x79, 109}, // Page Down
    {0x7A, 59},  // F1
    {0x7B, 105}, // Left
    {0x7C, 106}, // Right
    {0x7D, 108}, // Down
    {0x7E, 103}, // Up
});

// Qt key -> macOS key code on a US keyboard; keypad keys are listed apart.
constexpr auto qtKeys = std::to_array<std::pair<int, std::uint32_t>>({
    {Qt::Key_A, 0x00},
    {Qt::Key_B, 0x0B},
    {Qt::Key_C, 0x08},
    {Qt::Key_D, 0x02},
    {Qt::Key_E, 0x0E},
    {Qt::Key_F, 0x03},
    {Qt::Key_G, 0x05},
    {Qt::Key_H, 0x04},
    {Qt::Key_I, 0x22},
    {Qt::Key_J, 0x26},
    {Qt::Key_K, 0x28},
    {Qt::Key_L, 0x25},
    {Qt::Key_M, 0x2E},
    {Qt::Key_N, 0x2D},
    {Qt::Key_O, 0x1F},
    {Qt::Key_P, 0x23},
    {Qt::Key_Q, 0x0C},
    {Qt::Key_R, 0x0F},
    {Qt::Key_S, 0x01},
    {Qt::Key_T, 0x11},
    {Qt::Key_U, 0x20},
    {Qt::Key_V, 0x09},
    {Qt::Key_W, 0x0D},
    {Qt::Key_X, 0x07},
    {Qt::Key_Y, 0x10},
    {Qt::Key_Z, 0x06},
    {Qt::Key_0, 0x1D},
    {Qt::Key_1, 0x12},
    {Qt::Key_2, 0x13},
    {Qt::Key_3, 0x14},
    {Qt::Key_4, 0x15},
    {Qt::Key_5, 0x17},
    {Qt::Key_6, 0x16},
    {Qt::Key_7, 0x1A},
    {Qt::Key_8, 0x1C},
    {Qt::Key_9, 0x19},
    {Qt::Key_ParenRight, 0x1D},
    {Qt::Key_Exclam, 0x12},
    {Qt::Key_At, 0x13},
    {Qt::Key_NumberSign, 0x14},
    {Qt::Key_Dollar, 0x15},
    {Qt::Key_Percent, 0x17},
    {Qt::Key_AsciiCircum, 0x16},
    {Qt::Key_Ampersand, 0x1A},
    {Qt::Key_Asterisk, 0x1C},
    {Qt::Key_ParenLeft, 0x19},
    {Qt::Key_Minus, 0x1B},
    {Qt::Key_Underscore, 0x1B},
    {Qt::Key_Equal, 0x18},
    {Qt::Key_Plus, 0x18},
    {Qt::Key_BracketLeft, 0x21},
    {Qt::Key_BraceLeft, 0x21},
    {Qt::Key_BracketRight, 0x1E},
    {Qt::Key_BraceRight, 0x1E},
    {Qt::Key_Backslash, 0x2A},
    {Qt::Key_Bar, 0x2A},
    {Qt::Key_Semicolon, 0x29},
    {Qt::Key_Colon, 0x29},
    {Qt::Key_Apostrophe, 0x27},
    {Qt::Key_QuoteDbl, 0x27},
    {Qt::Key_Comma, 0x2B},
    {Qt::Key_Less, 0x2B},
    {Qt::Key_Period, 0x2F},
    {Qt::Key_Greater, 0x2F},
    {Qt::Key_Slash, 0x2C},
    {Qt::Key_Question, 0x2C},
    {Qt::Key_QuoteLeft, 0x32},
    {Qt::Key_AsciiTilde, 0x32},
    {Qt::Key_Space, 0x31},
    {Qt::Key_Return, 0x24},
    {Qt::Key_Enter, 0x4C},
    {Qt::Key_Tab, 0x30},
    {Qt::Key_Backtab, 0x30},
    {Qt::Key_Escape, 0x35},
    {Qt::Key_Backspace, 0x33},
    {Qt::Key_Delete, 0x75},
    {Qt::Key_Insert, 0x72},
    {Qt::Key_Help, 0x72},
    {Qt::Key_Home, 0x73},
    {Qt::Key_End, 0x77},
    {Qt::Key_PageUp, 0x74},
    {Qt::Key_PageDown, 0x79},
    {Qt::Key_Left, 0x7B},
    {Qt::Key_Right, 0x7C},
    {Qt::Key_Down, 0x7D},
    {Qt::Key_Up, 0x7E},
    {Qt::Key_Clear, 0x47},
    {Qt::Key_VolumeUp, 0x48},
    {Qt::Key_VolumeDown, 0x49},
    {Qt::Key_VolumeMute, 0x4A},
    {Qt::Key_Shift, 0x38},
    {Qt::Key_Control, 0x3B},
    {Qt::Key_Alt, 0x3A},
    {Qt::Key_Meta, 0x37},
    {Qt::Key_Super_L, 0x37},
    {Qt::Key_Super_R, 0x36},
    {Qt::Key_CapsLock, 0x39},
});

constexpr std::array<std::uint32_t, 20> functionKeys{0x7A, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62,
                                                     0x64, 0x65, 0x6D, 0x67, 0x6F, 0x69, 0x6B,
                                                     0x71, 0x6A, 0x40, 0x4F, 0x50, 0x5A};

constexpr auto keypadKeys = std::to_array<std::pair<int, std::uint32_t>>({
    {Qt::Key_0, 0x52},
    {Qt::Key_1, 0x53},
    {Qt::Key_2, 0x54},
    {Qt::Key_3, 0x55},
    {Qt::Key_4, 0x56},
    {Qt::Key_5, 0x57},
    {Qt::Key_6, 0x58},
    {Qt::Key_7, 0x59},
    {Qt::Key_8, 0x5B},
    {Qt::Key_9, 0x5C},
    {Qt::Key_Period, 0x41},
    {Qt::Key_Asterisk, 0x43},
    {Qt::Key_Plus, 0x45},
    {Qt::Key_Minus, 0x4E},
    {Qt::Key_Slash, 0x4B},
    {Qt::Key_Equal, 0x51},
    {Qt::Key_Enter, 0x4C},
});

} // namespace

std::optional<std::uint32_t> toX11(std::uint32_t macKeyCode) {
    for (const auto& [mac, evdev] : positions)
        if (mac == macKeyCode) return evdev + evdevToX11;
    return std::nullopt;
}

std::optional<std::uint32_t> fromX11(std::uint32_t x11KeyCode) {
    for (const auto& [mac, evdev] : positions)
        if (evdev + evdevToX11 == x11KeyCode) return mac;
    return std::nullopt;
}

std::optional<std::uint32_t> fromQtKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        for (const auto& [key, mac] : keypadKeys)
            if (key == qtKey) return mac;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F20)
        return functionKeys[static_cast<std::size_t>(qtKey - Qt::Key_F1)];
    for (const auto& [key, mac] : qtKeys)
        if (key == qtKey) return mac;
    return std::nullopt;
}

std::optional<std::uint32_t> fromKeyEvent(const QKeyEvent& event) {
    if (QGuiApplication::platformName() == QLatin1String("xcb") && event.nativeScanCode() != 0)
        return fromX11(event.nativeScanCode());
    return fromQtKey(event.key(), event.modifiers());
}

std::uint32_t carbonFromQt(Qt::KeyboardModifiers modifiers) {
    std::uint32_t mask = 0;
    if (modifiers.testFlag(Qt::MetaModifier)) mask |= carbonCommand;
    if (modifiers.testFlag(Qt::AltModifier)) mask |= carbonOption;
    if (modifiers.testFlag(Qt::ControlModifier)) mask |= carbonControl;
    if (modifiers.testFlag(Qt::ShiftModifier)) mask |= carbonShift;
    return mask;
}

std::uint32_t x11FromCarbon(std::uint32_t carbonModifiers) {
    std::uint32_t mask = 0;
    if (carbonModifiers & carbonCommand) mask |= x11Mod4;
    if (carbonModifiers & carbonOption) mask |= x11Mod1;
    if (carbonModifiers & carbonControl) mask |= x11Control;
    if (carbonModifiers & carbonShift) mask |= x11Shift;
    return mask;
}

std::uint32_t carbonFromX11(std::uint32_t x11Modifiers) {
    std::uint32_t mask = 0;
    if (x11Modifiers & x11Mod4) mask |= carbonCommand;
    if (x11Modifiers & x11Mod1) mask |= carbonOption;
    if (x11Modifiers & x11Control) mask |= carbonControl;
    if (x11Modifiers & x11Shift) mask |= carbonShift;
    return mask;
}

} // namespace vesko::MacKeyCodes
