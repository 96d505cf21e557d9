#include "platform/qt/QtClipboard.h"

#include <QClipboard>
#include <QMimeData>

#include <algorithm>

namespace vesko {

QtClipboard::QtClipboard(QClipboard* clipboard) : m_clipboard(clipboard) {
    m_connection = QObject::connect(m_clipboard, &QClipboard::changed, [this](QClipboard::Mode m) {
        if (m == QClipboard::Clipboard) ++m_changes;
    });
}

QtClipboard::~QtClipboard() {
    QObject::disconnect(m_connection);
}

ClipboardSnapshot QtClipboard::snapshot() {
    ClipboardSnapshot result;
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data) return result;
    for (const QString& format : data->formats()) {
        QByteArray bytes = data->data(format);
        if (bytes.isEmpty()) continue;
        auto same = std::find_if(result.entries.begin(), result.entries.end(),
                                 [&](const auto& e) { return e.format == format; });
        if (same != result.entries.end())
            same->data = std::move(bytes);
        else
            result.entries.push_back({format, std::move(bytes)});
    }
    return result;
}

void QtClipboard::restore(const ClipboardSnapshot& snapshot) {
    if (snapshot.empty()) {
        m_clipboard->clear(QClipboard::Clipboard);
        return;
    }
    auto* data = new QMimeData;
    for (const auto& entry : snapshot.entries)
        data->setData(entry.format, entry.data);
    m_clipboard->setMimeData(data, QClipboard::Clipboard); // the clipboard takes ownership
}

std::optional<QString> QtClipboard::text() {
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
}

} // namespace vesko
