/*
 * Both setText() and restore() write through setContents(), so putting an old snapshot back raises
 * the change count just as a new copy does.
 */
#include "platform/fake/FakeClipboard.h"

namespace vesko {

void FakeClipboard::restore(const ClipboardSnapshot& snapshot) {
    ++m_restores;
    setContents(snapshot);
}

// None without an entry named exactly text/plain; the first match wins.
std::optional<QString> FakeClipboard::text() {
    for (const auto& entry : m_contents.entries)
        if (entry.format == QLatin1String("text/plain")) return QString::fromUtf8(entry.data);
    return std::nullopt;
}

void FakeClipboard::setContents(ClipboardSnapshot contents) {
    m_contents = std::move(contents);
    ++m_changes;
}

void FakeClipboard::setText(const QString& text) {
    setContents({{{QStringLiteral("text/plain"), text.toUtf8()}}});
}

} // namespace vesko
