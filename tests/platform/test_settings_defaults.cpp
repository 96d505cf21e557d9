/*
 * Saves values through one settings object, reads them through a second, then appends a line to
 * the file and reads that through a third. Each reader is made only after the file has changed.
 */
#include "platform/qt/QSettingsDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vesko {
namespace {

TEST(QSettingsDefaults, ValuesSurviveANewInstanceAndBadIntegersReadAsNone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Vesko.conf");
    {
        // Destroyed at the end of the block, so the values read below cannot come from this
        // object.
        QSettingsDefaults defaults(path);
        EXPECT_FALSE(defaults.contains("hotkey.keyCode"));
        EXPECT_EQ(defaults.integer("hotkey.keyCode"), std::nullopt);
        defaults.setInteger("hotkey.keyCode", 49);
        defaults.setInteger("hotkey.carbonModifiers", 0x1100);
        defaults.setString("app.language", "zh");
    }
    QSettingsDefaults reopened(path);
    EXPECT_EQ(reopened.integer("hotkey.keyCode"), 49);
    EXPECT_EQ(reopened.integer("hotkey.carbonModifiers"), 0x1100);
    EXPECT_EQ(reopened.string("app.language"), QString("zh"));

    // A hand-edited file: text where a number belongs is present but no integer.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("hotkey.other=abc\n");
    file.close();
    QSettingsDefaults edited(path);
    EXPECT_TRUE(edited.contains("hotkey.other"));
    // A present key may still have no integer, so contains() does not promise that integer() gives
    // a value.
    EXPECT_EQ(edited.integer("hotkey.other"), std::nullopt);
    EXPECT_EQ(edited.string("hotkey.other"), QString("abc"));
}

} // namespace
} // namespace vesko
