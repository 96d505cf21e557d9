#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

namespace vesko {

// The fixed colours of every panel and window (sRGB, opaque).
namespace Palette {
const QColor& paper(); // #F4ECD8
const QColor& card();  // #FBF6E9
const QColor& ink();   // #211C15
const QColor& muted(); // #857A68
const QColor& line();  // #D8CBAB
const QColor& seal();  // #9E2B25
const QColor& jade();  // #3F6B54
const QColor& gold();  // #9C7A2E
} // namespace Palette

// The three typefaces the views name: "Georgia", "Georgia-Bold" and "Songti SC" (Hán
// characters). Each is resolved once to an installed family.
namespace Theme {

// The installed family for a typeface name; other names are returned as they are.
QString family(const QString& typeface);
// The typeface at a point size, bold for "Georgia-Bold".
QFont font(const QString& typeface, qreal pointSize);

// The resolution rule over a list of installed families, for tests.
QString resolveFamily(const QString& typeface, const QStringList& installed);

} // namespace Theme
} // namespace vesko
