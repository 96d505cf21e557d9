#pragma once
// An application-local key-down monitor: while it exists, every key press delivered to a window
// of this application is first offered to a handler as a macOS virtual key code with
// device-independent modifier flags; a handler that returns true consumes the key.

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;

namespace vesko {

class KeyMonitor : public QObject {
public:
    using Handler = std::function<bool(std::uint16_t keyCode, std::uint64_t modifierFlags)>;

    // Device-independent modifier flags of a key-down event.
    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t commandFlag = 0x100000;

    // Installs the monitor on the application. With `onlyWindow`, keys typed into other windows
    // pass by untouched.
    explicit KeyMonitor(Handler handler, QWindow* onlyWindow = nullptr);
    ~KeyMonitor() override; // removes the monitor

    // The key code and flags of a Qt key press; none for a key without a macOS key code.
    static std::optional<std::uint16_t> keyCodeOf(const QKeyEvent& event);
    static std::uint64_t modifierFlagsOf(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler handler_;
    QPointer<QWindow> onlyWindow_;
    bool restrictToWindow_ = false;
};

} // namespace vesko
