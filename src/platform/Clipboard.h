#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vesko {

// Every format of the clipboard's one item with its bytes, in the order the owner listed them.
struct ClipboardSnapshot {
    struct Entry {
        QString format;
        QByteArray data;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;

    bool empty() const { return entries.empty(); }
    bool operator==(const ClipboardSnapshot&) const = default;
};

// The desktop clipboard (X11: the CLIPBOARD selection).
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Copies out every format the current owner offers; formats without data are left out and a
    // format listed twice keeps its last data.
    virtual ClipboardSnapshot snapshot() = 0;
    // Puts the snapshot back as one new item; an empty snapshot leaves the clipboard cleared.
    virtual void restore(const ClipboardSnapshot& snapshot) = 0;
    // Moves on every change of the clipboard's contents, whoever made it.
    virtual std::uint64_t changeCount() const = 0;
    // The plain-text form of the contents; none when the contents have no text form.
    virtual std::optional<QString> text() = 0;
};

} // namespace vesko
