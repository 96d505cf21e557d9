/*
 * Gives QML the theme's colours and three typefaces. The colour getters forward to Palette, and
 * the font methods share sized(), which replaces the theme font's size with a pixel size.
 */
#include "popup/CardStyle.h"

#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vesko {

namespace {

QFont sized(const QString& typeface, qreal pixels) {
    QFont f = Theme::font(typeface, 12);
    // Qt takes only whole pixel sizes above zero: 13.5 becomes 14, and 0.3, which rounds to 0, is
    // raised to 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    return f;
}

} // namespace

QColor CardStyle::paper() const {
    return Palette::paper();
}
QColor CardStyle::card() const {
    return Palette::card();
}
QColor CardStyle::ink() const {
    return Palette::ink();
}
QColor CardStyle::muted() const {
    return Palette::muted();
}
QColor CardStyle::line() const {
    return Palette::line();
}
QColor CardStyle::seal() const {
    return Palette::seal();
}
QColor CardStyle::jade() const {
    return Palette::jade();
}

QFont CardStyle::georgia(qreal pixels, bool italic) const {
    QFont f = sized(QStringLiteral("Georgia"), pixels);
    f.setItalic(italic);
    return f;
}

QFont CardStyle::georgiaBold(qreal pixels) const {
    return sized(QStringLiteral("Georgia-Bold"), pixels);
}

QFont CardStyle::songti(qreal pixels) const {
    return sized(QStringLiteral("Songti SC"), pixels);
}

} // namespace vesko
