/*
 * Keeps clipboard contents in memory with two counters, so a test can check what was left there
 * and how it got there.
 */
#pragma once

#include "platform/Clipboard.h"

namespace vesko {

// An in-memory clipboard. setContents() plays another application writing to it.
class FakeClipboard final : public Clipboard {
public:
    ClipboardSnapshot snapshot() override { return m_contents; }
    void restore(const ClipboardSnapshot& snapshot) override;
    // Counts writes, not differences: storing equal contents again still raises it.
    std::uint64_t changeCount() const override { return m_changes; }
    std::optional<QString> text() override;

    void setContents(ClipboardSnapshot contents);
    void setText(const QString& text);
    const ClipboardSnapshot& contents() const { return m_contents; }
    int restoreCount() const { return m_restores; }

private:
    ClipboardSnapshot m_contents;
    std::uint64_t m_changes = 0;
    int m_restores = 0;
};

} // namespace vesko
