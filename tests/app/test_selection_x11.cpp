// The selection reader against a real X server: the selected text lives in a text field of
// another process, the clipboard is owned by a third, and the client's view of the clipboard
// before and after the read must be the same, format for format and byte for byte.
#include "app/SelectionReader.h"

#include "platform/Platform.h"

#include "TestClient.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace vesko {
namespace {

class SelectionX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(owner.start());
        ASSERT_TRUE(field.start());
    }

    // The clipboard owned by `owner` with text of `textBytes` and, when width > 0, an image.
    void ownerHolds(qsizetype textBytes, int width = 0, int height = 0) {
        ASSERT_TRUE(
            owner.command(QString("own %1 %2 %3").arg(textBytes).arg(width).arg(height), "owned"));
    }

    PlatformServices platform = createNativePlatform();
    SelectionReader reader{*platform.clipboard, *platform.keys, *platform.modifiers,
                           *platform.runLoop};
    testing::TestClient owner;
    testing::TestClient field;
};

TEST_F(SelectionX11, ReadsTheSelectedTextAndPutsTheClipboardBack) {
    ownerHolds(256, 64, 48);
    const QString selected = QString::fromUtf8("學生 漢字 ABC");
    ASSERT_TRUE(field.showField(selected));
    const std::string before = field.dumpText();
    // Text, html and the image at least.
    ASSERT_NE(before.find("text/plain\t256\t"), std::string::npos) << before;
    ASSERT_NE(before.find("text/html\t"), std::string::npos) << before;
    ASSERT_NE(before.find("image/png\t"), std::string::npos) << before;

    const SelectionResult first = reader.readSelection(0.6);
    ASSERT_TRUE(first.ok()) << int(first.error());
    EXPECT_EQ(first.text(), selected);
    EXPECT_EQ(field.dumpText(), before);

    // Now this process holds the clipboard; a second read must put it back just as well.
    const SelectionResult second = reader.readSelection(0.6);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.text(), selected);
    EXPECT_EQ(field.dumpText(), before);
}

TEST_F(SelectionX11, NothingSelectedTimesOutAndKeepsTheClipboard) {
    ownerHolds(256, 64, 48);
    ASSERT_TRUE(field.showField("nothing to copy here"));
    ASSERT_TRUE(field.command("deselect", "ok"));
    const std::string before = field.dumpText();

    QElapsedTimer clock;
    clock.start();
    const SelectionResult result = reader.readSelection(0.6);
    const qint64 elapsed = clock.elapsed();

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), SelectionError::timedOut);
    EXPECT_GE(elapsed, 600);
    EXPECT_LT(elapsed, 1500);
    EXPECT_EQ(field.dumpText(), before);
}

TEST_F(SelectionX11, LargeClipboardIsRestoredByteForByte) {
    ownerHolds(10 * 1024 * 1024, 1200, 1000); // 10 MB of text and a PNG of about 3.6 MB
    ASSERT_TRUE(field.showField(QString::fromUtf8("醫")));
    const std::string before = field.dumpText();
    bool sawLargeText = false, sawLargeImage = false;
    for (const QString& line : QString::fromStdString(before).split(u'\n')) {
        const QStringList parts = line.split(u'\t');
        if (parts.size() != 3) continue;
        if (parts[0] == "text/plain" && parts[1].toLongLong() == 10 * 1024 * 1024)
            sawLargeText = true;
        if (parts[0] == "image/png" && parts[1].toLongLong() > 3'000'000) sawLargeImage = true;
    }
    ASSERT_TRUE(sawLargeText && sawLargeImage) << before;

    const SelectionResult result = reader.readSelection(0.6);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.text(), QString::fromUtf8("醫"));
    EXPECT_EQ(field.dumpText(), before);
}

TEST_F(SelectionX11, OnlySpacesAreReturnedAsText) {
    ownerHolds(16);
    ASSERT_TRUE(field.showField("   "));
    const SelectionResult result = reader.readSelection(0.6);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.text(), QString("   "));
}

TEST_F(SelectionX11, EmptyClipboardStaysEmptyReadAfterRead) {
    ASSERT_TRUE(field.showField("x"));
    platform.clipboard->restore({});
    ASSERT_EQ(field.dumpText(), "");
    // Emptying the clipboard comes back to this process as a change a moment later; the next
    // read must not take that for the copy.
    for (int read = 0; read < 4; ++read) {
        const SelectionResult result = reader.readSelection(0.6);
        ASSERT_TRUE(result.ok()) << "read " << read;
        EXPECT_EQ(result.text(), QString("x")) << "read " << read;
    }
    EXPECT_EQ(field.dumpText(), "");
}

} // namespace
} // namespace vesko
