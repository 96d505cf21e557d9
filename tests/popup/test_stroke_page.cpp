#include "ui/StrokePage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

using vesko::StrokePage;

namespace {

// The text between "var CH = " and the ";" that ends its line.
QString placedCharacterJson(const QString& page) {
    static const QRegularExpression ch(QStringLiteral("var CH = (.*);\\n"));
    const auto m = ch.match(page);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString pageFor(const QString& c) {
    return StrokePage::page(c, 260, QUrl(QStringLiteral("http://127.0.0.1:47615")));
}

} // namespace

TEST(StrokePage, PlacesSideInGridWriterAndErrorLine) {
    const QString page = StrokePage::page(QStringLiteral("學"), 260.9, QUrl("http://h:1"));
    EXPECT_TRUE(page.contains(QStringLiteral("width: 260px; height: 260px;")));
    EXPECT_TRUE(page.contains(QStringLiteral("max-width: 260px;")));
    EXPECT_TRUE(page.contains(QStringLiteral("  width: 260,\n  height: 260,\n")));
    EXPECT_FALSE(page.contains(QStringLiteral("@S@")));

    const QString small = StrokePage::page(QStringLiteral("學"), 200, QUrl("http://h:1"));
    EXPECT_TRUE(small.contains(QStringLiteral("  width: 200,\n  height: 200,\n")));
}

TEST(StrokePage, CarriesTheWriterOptionsTextsAndDataPath) {
    const QString page = pageFor(QStringLiteral("學"));
    for (const char* expected :
         {"padding: 14,", "showOutline: true,", "strokeColor: '#211c15',",
          "radicalColor: '#211c15',", "outlineColor: '#d8cbab',", "drawingColor: '#211c15',",
          "strokeAnimationSpeed: 0.9,", "delayBetweenStrokes: 400,",
          "'/npm/hanzi-writer-data@2.0/' + encodeURIComponent(c) + '.json'",
          "<b>▷ Xem lại</b> nét viết", "Cần kết nối mạng để tải dữ liệu nét bút cho chữ này.",
          "<script src=\"hanzi-writer.min.js\"></script>", "var BASE = \"http://127.0.0.1:47615\";",
          "if (!ready) { return; }", "background: #fbf6e9; border: 1.5px solid #c9573f;"}) {
        EXPECT_TRUE(page.contains(QString::fromUtf8(expected))) << expected;
    }
}

TEST(StrokePage, DataAddressLosesTrailingSlashes) {
    const QString page =
        StrokePage::page(QStringLiteral("學"), 260, QUrl(QStringLiteral("http://h:9/cdn//")));
    EXPECT_TRUE(page.contains(QStringLiteral("var BASE = \"http://h:9/cdn\";")));
}

// Whatever the character holds, it reaches the script as the same text, and nothing in it can
// end the <script> element or the JavaScript string.
TEST(StrokePage, CharacterIsPlacedAsInertJson) {
    const QStringList cases{
        QStringLiteral("學"),
        QStringLiteral("</script><script>alert(1)</script>"),
        QStringLiteral("\"];alert(1);//"),
        QStringLiteral("a\\b"),
        QStringLiteral("<!--"),
        QStringLiteral("&amp;"),
        QString(QChar(0x2028)) + QChar(0x2029),
        QStringLiteral("@S@@BASE@"),
        QStringLiteral("\n\t'"),
        QStringLiteral("👨‍👩‍👧"),
    };
    for (const QString& c : cases) {
        const QString page = pageFor(c);
        const QString json = placedCharacterJson(page);
        ASSERT_FALSE(json.isEmpty()) << c.toStdString();
        for (const QChar bad :
             {QChar(u'<'), QChar(u'>'), QChar(u'&'), QChar(0x2028), QChar(0x2029), QChar(u'\n')})
            EXPECT_FALSE(json.contains(bad)) << c.toStdString();

        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << c.toStdString();
        ASSERT_TRUE(doc.isArray());
        ASSERT_EQ(doc.array().size(), 1);
        EXPECT_EQ(doc.array().at(0).toString(), c);

        // One <script> pair of the page's own and one for the library, nothing more.
        EXPECT_EQ(page.count(QStringLiteral("</script>")), 2) << c.toStdString();
    }
}

TEST(StrokePage, ScriptJsonEscapesBareTexts) {
    EXPECT_EQ(StrokePage::scriptJson(QJsonValue(QStringLiteral("a<b>&"))),
              QStringLiteral("\"a\\u003cb\\u003e\\u0026\""));
    EXPECT_EQ(StrokePage::scriptJson(QJsonArray{1, QStringLiteral("x")}),
              QStringLiteral("[1,\"x\"]"));
}

TEST(StrokePage, PixelsDropTheFractionAndStayInRange) {
    EXPECT_EQ(StrokePage::pixels(260.0), 260);
    EXPECT_EQ(StrokePage::pixels(199.99), 199);
    EXPECT_EQ(StrokePage::pixels(-5), 0);
    EXPECT_EQ(StrokePage::pixels(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(StrokePage::pixels(1e12), 4096);
}

TEST(StrokePage, OfflinePageSaysTheLibraryIsMissing) {
    const QString page = StrokePage::offline();
    EXPECT_TRUE(page.contains(QStringLiteral("Thiếu thư viện nét bút.")));
    EXPECT_TRUE(page.contains(QStringLiteral("color: #857a68")));
    EXPECT_FALSE(page.contains(QStringLiteral("<script")));
}
