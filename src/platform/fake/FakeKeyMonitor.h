#pragma once

#include "platform/KeyMonitor.h"

#include <memory>
#include <vector>

namespace vesko {

// Monitors that tests feed by hand: press() plays a key-down reaching the application.
class FakeKeyMonitor final : public KeyMonitor {
public:
    std::unique_ptr<Handle> addLocalKeyDownMonitor(Handler handler) override;

    // True when a monitor consumed the key; the latest monitor is asked first.
    bool press(const KeyDown& key);
    bool press(std::uint32_t keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return press(KeyDown{keyCode, modifiers});
    }

    int installed() const;

    // False plays a platform that yields no monitor.
    bool available = true;
    int installs = 0;
    int removals = 0;

private:
    struct Entry {
        Handler handler;
        bool removed = false;
    };
    class FakeHandle;

    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace vesko
