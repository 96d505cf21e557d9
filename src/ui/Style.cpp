/*
 * Offers the palette and typefaces to QML by forwarding to Palette and Theme, with no values of
 * its own.
 */
#include "ui/Style.h"

#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vesko {

namespace {

// The 12 points are only a start, as setPixelSize() replaces them. QFont rejects pixel sizes below
// 1, hence the lower bound: 0.3 rounds to 0 and becomes 1, while 13.5 becomes 14.
QFont sized(const QString& typeface, qreal pixels) {
    QFont f = Theme::font(typeface, 12);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    return f;
}

} // namespace

QColor Style::paper() const {
    return Palette::paper();
}
QColor Style::card() const {
    return Palette::card();
}
QColor Style::ink() const {
    return Palette::ink();
}
QColor Style::muted() const {
    return Palette::muted();
}
QColor Style::line() const {
    return Palette::line();
}
QColor Style::seal() const {
    return Palette::seal();
}
QColor Style::jade() const {
    return Palette::jade();
}
QColor Style::gold() const {
    return Palette::gold();
}
QString Style::serif() const {
    return Theme::family(QStringLiteral("Georgia"));
}
QString Style::cjk() const {
    return Theme::family(QStringLiteral("Songti SC"));
}

QFont Style::georgia(qreal pixels, bool italic) const {
    QFont f = sized(QStringLiteral("Georgia"), pixels);
    f.setItalic(italic);
    return f;
}

// The bold weight is set by Theme::font() for this name and survives the change of size.
QFont Style::georgiaBold(qreal pixels) const {
    return sized(QStringLiteral("Georgia-Bold"), pixels);
}

QFont Style::songti(qreal pixels) const {
    return sized(QStringLiteral("Songti SC"), pixels);
}

} // namespace vesko
