/*
 * Pins the palette to exact colours and checks how typeface names become installed font families.
 * resolveFamily() is tested with hand-made family lists, so those results do not depend on the
 * machine, while Theme::font() is tested against the fonts really installed.
 */
#include "ui/Theme.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

namespace vesko {
namespace {

TEST(Palette, TheEightColours) {
    struct Row {
        const QColor& colour;
        const char* hex;
    };
    const Row rows[] = {
        {Palette::paper(), "#f4ecd8"}, {Palette::card(), "#fbf6e9"}, {Palette::ink(), "#211c15"},
        {Palette::muted(), "#857a68"}, {Palette::line(), "#d8cbab"}, {Palette::seal(), "#9e2b25"},
        {Palette::jade(), "#3f6b54"},  {Palette::gold(), "#9c7a2e"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.colour.name(), QString(row.hex));
        // QColor::name() leaves out the alpha by default, so opacity needs its own check.
        EXPECT_EQ(row.colour.alpha(), 255);
        // QColor's equality also compares the spec, so an HSV colour with the same name would not
        // compare equal.
        EXPECT_EQ(row.colour.spec(), QColor::Rgb);
    }
    EXPECT_EQ(&Palette::seal(), &Palette::seal()); // made once
}

TEST(Theme, TypefacesResolveToInstalledFamilies) {
    const QStringList linux{"DejaVu Sans", "DejaVu Serif", "Noto Serif CJK SC",
                            "Noto Serif CJK TC"};
    EXPECT_EQ(Theme::resolveFamily("Georgia", linux), QString("DejaVu Serif"));
    EXPECT_EQ(Theme::resolveFamily("Georgia-Bold", linux), QString("DejaVu Serif"));
    // With both CJK families present the TC one is chosen; the list below has only SC, which is
    // then accepted.
    EXPECT_EQ(Theme::resolveFamily("Songti SC", linux), QString("Noto Serif CJK TC"));

    const QStringList withGeorgia{"Georgia", "Noto Serif", "Noto Serif CJK SC"};
    EXPECT_EQ(Theme::resolveFamily("Georgia", withGeorgia), QString("Georgia"));
    EXPECT_EQ(Theme::resolveFamily("Songti SC", withGeorgia), QString("Noto Serif CJK SC"));

    // With nothing installed the answer is the generic "serif".
    EXPECT_EQ(Theme::resolveFamily("Georgia", {}), QString("serif"));
    // A name without a substitute comes back unchanged even when it is not in the list.
    EXPECT_EQ(Theme::resolveFamily("Menlo", linux), QString("Menlo"));
}

TEST(Theme, FontsOnThisMachine) {
    // The project's set-up installs DejaVu Serif and Noto Serif CJK.
    const QFont body = Theme::font("Georgia", 13);
    const QFont bold = Theme::font("Georgia-Bold", 20);
    const QFont han = Theme::font("Songti SC", 40);
    EXPECT_TRUE(QFontDatabase::families().contains(body.family()));
    // The "-Bold" ending selects a weight, not another family.
    EXPECT_EQ(bold.family(), body.family());
    EXPECT_EQ(bold.weight(), QFont::Bold);
    EXPECT_NE(body.weight(), QFont::Bold);
    EXPECT_EQ(body.pointSizeF(), 13.0);
    EXPECT_TRUE(han.family().startsWith("Noto Serif CJK")) << han.family().toStdString();
    EXPECT_TRUE(QFontInfo(han).exactMatch() ||
                QFontInfo(han).family().startsWith("Noto Serif CJK"));
}

} // namespace
} // namespace vesko
