/*
 * Holds the fixed colours and turns the typeface names of the views into installed font families.
 * font() calls family(), which answers from a cache and on a miss passes the installed families to
 * resolveFamily(). The cache is a static map without a lock, so calls must not overlap on
 * different threads.
 */
#include "ui/Theme.h"

#include <QFontDatabase>

#include <array>
#include <map>

namespace vesko {
namespace Palette {

// The colour is built on the first call and lives as long as the process, so callers may keep the
// reference; the colours below work the same way.
const QColor& paper() {
    static const QColor colour(0xF4, 0xEC, 0xD8);
    return colour;
}
const QColor& card() {
    static const QColor colour(0xFB, 0xF6, 0xE9);
    return colour;
}
const QColor& ink() {
    static const QColor colour(0x21, 0x1C, 0x15);
    return colour;
}
const QColor& muted() {
    static const QColor colour(0x85, 0x7A, 0x68);
    return colour;
}
const QColor& line() {
    static const QColor colour(0xD8, 0xCB, 0xAB);
    return colour;
}
const QColor& seal() {
    static const QColor colour(0x9E, 0x2B, 0x25);
    return colour;
}
const QColor& jade() {
    static const QColor colour(0x3F, 0x6B, 0x54);
    return colour;
}
const QColor& gold() {
    static const QColor colour(0x9C, 0x7A, 0x2E);
    return colour;
}

} // namespace Palette

namespace Theme {
namespace {

// These names must stay above the arrays, which copy them during static initialisation, in order
// of definition.
const QString georgia = QStringLiteral("Georgia");
const QString georgiaBold = QStringLiteral("Georgia-Bold");
const QString songti = QStringLiteral("Songti SC");

// Preferred first; the Chinese UI shows Traditional characters, so TC leads the CJK list.
const std::array<QString, 4> serifFamilies{georgia, QStringLiteral("Noto Serif"),
                                           QStringLiteral("DejaVu Serif"),
                                           QStringLiteral("Liberation Serif")};
const std::array<QString, 4> hanFamilies{songti, QStringLiteral("Noto Serif CJK TC"),
                                         QStringLiteral("Noto Serif CJK SC"),
                                         QStringLiteral("Noto Serif CJK JP")};

// Walks the wanted names, not the installed ones, so the order of preference decides: with "DejaVu
// Serif" and "Noto Serif" installed, "Noto Serif" is chosen. The match ignores case and returns
// the spelling of the wanted list.
template <std::size_t N>
QString firstInstalled(const std::array<QString, N>& wanted, const QStringList& installed,
                       const QString& fallback) {
    for (const QString& name : wanted)
        if (installed.contains(name, Qt::CaseInsensitive)) return name;
    return fallback;
}

} // namespace

QString resolveFamily(const QString& typeface, const QStringList& installed) {
    if (typeface == georgia || typeface == georgiaBold)
        return firstInstalled(serifFamilies, installed, QStringLiteral("serif"));
    if (typeface == songti) return firstInstalled(hanFamilies, installed, QStringLiteral("serif"));
    return typeface;
}

QString family(const QString& typeface) {
    // Resolved once per typeface for the whole process; the font list does not change while
    // the application runs.
    static std::map<QString, QString> resolved;
    auto found = resolved.find(typeface);
    if (found == resolved.end())
        found =
            resolved.emplace(typeface, resolveFamily(typeface, QFontDatabase::families())).first;
    return found->second;
}

QFont font(const QString& typeface, qreal pointSize) {
    QFont result(family(typeface));
    result.setPointSizeF(pointSize);
    // Tests the requested name, not the resolved family, because "Georgia" and "Georgia-Bold"
    // resolve to the same family and only the weight tells them apart.
    if (typeface == georgiaBold) result.setWeight(QFont::Bold);
    return result;
}

} // namespace Theme
} // namespace vesko
