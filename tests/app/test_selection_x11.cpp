// The selection reader against a real X server: the selected text lives in a text field of
// another process, the clipboard is owned by a third, and the client's view of the clipboard
// before and after the read must be the same, format for format and byte for byte. The field
// selects its text without taking the PRIMARY selection, so those reads take the copy chord;
// the tests of the highlight give PRIMARY an owner.
#include "app/SelectionReader.h"

#include "platform/Platform.h"

#include "TestClient.h"
#include "XTestKeyboard.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace vesko {
namespace {

class SelectionX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(owner.start());
        ASSERT_TRUE(field.start());
        // Each test starts without a highlight, and the clients take none of their own.
        test::XTestKeyboard x;
        x.disownPrimary();
        ASSERT_TRUE(field.showField("setup"));
        ASSERT_FALSE(x.primaryHasOwner());
    }

    // The clipboard owned by `owner` with text of `textBytes` and, when width > 0, an image.
    void ownerHolds(qsizetype textBytes, int width = 0, int height = 0) {
        ASSERT_TRUE(
            owner.command(QString("own %1 %2 %3").arg(textBytes).arg(width).arg(height), "owned"));
    }

    // The field copies when it receives the copy chord: a copy after `since` means it did.
    bool fieldCopiedSince(std::int64_t since) {
        return field.copyTimeAfter(since, std::chrono::milliseconds(300)).has_value();
    }

    static std::int64_t now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    PlatformServices platform = createNativePlatform();
    SelectionReader reader{*platform.primarySelection, *platform.clipboard, *platform.keys,
                           *platform.modifiers, *platform.runLoop};
    test::TestClient owner;
    test::TestClient field;
};

TEST_F(SelectionX11, TheHighlightIsReadWithoutAKeyAndTheClipboardIsNotTouched) {
    ownerHolds(256, 64, 48);
    // The field in front would copy "other" if it received the copy chord.
    ASSERT_TRUE(field.showField("other"));
    ASSERT_TRUE(owner.command(QString::fromUtf8("primary 學生 漢字"), "owned"));
    const std::string before = field.dumpText();
    const std::uint64_t changes = platform.clipboard->changeCount();
    const std::int64_t start = now();

    const SelectionResult result = reader.readSelection(0.6);

    ASSERT_TRUE(result.ok()) << int(result.error());
    EXPECT_EQ(result.text(), QString::fromUtf8("學生 漢字"));
    EXPECT_FALSE(fieldCopiedSince(start)) << "the copy chord was posted";
    EXPECT_EQ(field.dumpText(), before);
    EXPECT_EQ(platform.clipboard->changeCount(), changes);
    EXPECT_FALSE(QGuiApplication::clipboard()->ownsClipboard());
}

TEST_F(SelectionX11, HighlightsOfThisProcessAndLargeOnesAreRead) {
    ASSERT_TRUE(field.showField("other"));
    // Qt answers for this process only while the read lets the event loop turn.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("醫"), QClipboard::Selection);
    SelectionResult own = reader.readSelection(0.6);
    ASSERT_TRUE(own.ok()) << int(own.error());
    EXPECT_EQ(own.text(), QString::fromUtf8("醫"));

    // More than one request can carry: the owner sends it in pieces.
    constexpr qsizetype large = 24 * 1024 * 1024;
    ASSERT_TRUE(owner.command(QString("primary-bytes %1").arg(large), "owned"));
    const SelectionResult big = reader.readSelection(2.0);
    ASSERT_TRUE(big.ok()) << int(big.error());
    EXPECT_EQ(big.text().toUtf8().size(), large);
    EXPECT_TRUE(big.text().startsWith(QString::fromUtf8("學生 漢字 text")));
}

TEST_F(SelectionX11, AHighlightWithoutTextIsCopiedInsteadAndTheClipboardPutBack) {
    ownerHolds(256, 64, 48);
    ASSERT_TRUE(field.showField(QString::fromUtf8("學")));
    ASSERT_TRUE(owner.command("primary-image", "owned"));
    const std::string before = field.dumpText();

    const SelectionResult result = reader.readSelection(0.6);

    ASSERT_TRUE(result.ok()) << int(result.error());
    EXPECT_EQ(result.text(), QString::fromUtf8("學"));
    EXPECT_EQ(field.dumpText(), before);
}

TEST_F(SelectionX11, AHighlightOwnerThatDoesNotAnswerTimesOutWithoutAKey) {
    ownerHolds(256);
    ASSERT_TRUE(field.showField("other"));
    test::XTestKeyboard hung;
    hung.holdPrimaryWithoutAnswering();
    const std::string before = field.dumpText();
    const std::int64_t start = now();

    QElapsedTimer clock;
    clock.start();
    const SelectionResult result = reader.readSelection(0.6);
    const qint64 elapsed = clock.elapsed();

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), SelectionError::timedOut);
    EXPECT_GE(elapsed, 600);
    EXPECT_LT(elapsed, 1000);
    EXPECT_FALSE(fieldCopiedSince(start));
    EXPECT_EQ(field.dumpText(), before);

    // Once it has gone, the copy chord is the way again.
    hung.disownPrimary();
    const SelectionResult copied = reader.readSelection(0.6);
    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(copied.text(), QString("other"));
}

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
