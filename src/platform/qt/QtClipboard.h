#pragma once

#include "platform/Clipboard.h"

#include <QMetaObject>

class QClipboard;

namespace vesko {

// The CLIPBOARD selection through QClipboard; the change counter counts its changed() signals,
// except the late echo of this process's own clearing.
class QtClipboard final : public Clipboard {
public:
    explicit QtClipboard(QClipboard* clipboard);
    ~QtClipboard() override;

    ClipboardSnapshot snapshot() override;
    void restore(const ClipboardSnapshot& snapshot) override;
    std::uint64_t changeCount() const override { return m_changes; }
    std::optional<QString> text() override;

private:
    void changed();
    bool holdsNothing() const;

    QClipboard* m_clipboard;
    std::uint64_t m_changes = 0;
    bool m_clearEchoPending = false;
    QMetaObject::Connection m_connection;
};

} // namespace vesko
