/*
 * Plays key-down monitors whose lifetime is tied to the handle given out. The handle and the list
 * share each entry, and destroying the handle only marks that entry as removed.
 */
#include "platform/fake/FakeKeyMonitor.h"

#include <algorithm>

namespace vesko {

class FakeKeyMonitor::FakeHandle final : public KeyMonitor::Handle {
public:
    FakeHandle(FakeKeyMonitor& owner, std::shared_ptr<Entry> entry)
        : m_owner(owner), m_entry(std::move(entry)) {}
    ~FakeHandle() override {
        m_entry->removed = true;
        ++m_owner.removals;
    }

private:
    // A reference, so the monitor must outlive its handles: their destructor writes to it.
    FakeKeyMonitor& m_owner;
    std::shared_ptr<Entry> m_entry;
};

std::unique_ptr<KeyMonitor::Handle> FakeKeyMonitor::addLocalKeyDownMonitor(Handler handler) {
    ++installs;
    if (!available) return nullptr;
    auto entry = std::make_shared<Entry>(Entry{std::move(handler)});
    m_entries.push_back(entry);
    return std::make_unique<FakeHandle>(*this, std::move(entry));
}

bool FakeKeyMonitor::press(const KeyDown& key) {
    std::erase_if(m_entries, [](const auto& entry) { return entry->removed; });
    // Handlers may add or remove monitors while they run, so the round walks a newest-first copy;
    // one added meanwhile waits for the next key, and one removed is skipped by its flag.
    const std::vector<std::shared_ptr<Entry>> round(m_entries.rbegin(), m_entries.rend());
    for (const auto& entry : round)
        if (!entry->removed && entry->handler && entry->handler(key)) return true;
    return false;
}

int FakeKeyMonitor::installed() const {
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const auto& e) { return !e->removed; }));
}

} // namespace vesko
