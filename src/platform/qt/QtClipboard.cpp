#include "platform/qt/QtClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <array>

namespace vesko {
namespace {

// Targets of the X selection protocol itself, which Qt lists among a foreign owner's formats.
// They describe the owner, not the contents, and the next owner answers them anew.
constexpr std::array<QLatin1StringView, 4> protocolTargets{
    QLatin1StringView("TARGETS"), QLatin1StringView("MULTIPLE"), QLatin1StringView("TIMESTAMP"),
    QLatin1StringView("SAVE_TARGETS")};

// Qt's stand-in for "an image in whatever form": its bytes are not an image file, and publishing
// it again would advertise every image format Qt can write, empty.
const QLatin1StringView qtImage("application/x-qt-image");

bool isContentFormat(const QString& format) {
    return format != qtImage && std::find(protocolTargets.begin(), protocolTargets.end(), format) ==
                                    protocolTargets.end();
}

} // namespace

QtClipboard::QtClipboard(QClipboard* clipboard) : m_clipboard(clipboard) {
    m_connection = QObject::connect(m_clipboard, &QClipboard::changed, [this](QClipboard::Mode m) {
        if (m == QClipboard::Clipboard) changed();
    });
}

void QtClipboard::changed() {
    // On X11, clearing is reported twice: at once, and again when the server's notice of the
    // new (absent) owner arrives. Counted, the echo would pass for the next read's copy.
    if (m_clearEchoPending && holdsNothing()) {
        m_clearEchoPending = false;
        return;
    }
    ++m_changes;
}

bool QtClipboard::holdsNothing() const {
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    return !data || data->formats().isEmpty();
}

QtClipboard::~QtClipboard() {
    QObject::disconnect(m_connection);
}

ClipboardSnapshot QtClipboard::snapshot() {
    ClipboardSnapshot result;
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data) return result;
    for (const QString& format : data->formats()) {
        if (!isContentFormat(format)) continue;
        QByteArray bytes = data->data(format);
        if (bytes.isEmpty()) continue;
        auto same = std::find_if(result.entries.begin(), result.entries.end(),
                                 [&](const auto& e) { return e.format == format; });
        if (same != result.entries.end())
            same->data = std::move(bytes);
        else
            result.entries.push_back({format, std::move(bytes)});
    }
    // An image held only as Qt's image object (set by this process) is kept as PNG.
    const bool hasImageFile =
        std::any_of(result.entries.begin(), result.entries.end(),
                    [](const auto& e) { return e.format.startsWith(u"image/"); });
    if (!hasImageFile && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
            result.entries.push_back({QStringLiteral("image/png"), std::move(png)});
    }
    return result;
}

void QtClipboard::restore(const ClipboardSnapshot& snapshot) {
    if (snapshot.empty()) {
        m_clipboard->clear(QClipboard::Clipboard);
        m_clearEchoPending = true;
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
