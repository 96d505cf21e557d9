/*
 * Checks the HTML page that draws a character's strokes, and the function that maps the
 * application's own stroke-data addresses to files. The page tests work on the generated text
 * alone: they build a page from a character, a side and a data address and search it for exact
 * fragments, without running any script. A helper cuts the character's JSON back out of the page
 * so that it can be parsed and compared with the input. The address test lays out a temporary
 * folder and asks which file each address leads to.
 */
#include "ui/StrokeDataScheme.h"
#include "ui/StrokePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

using vesko::StrokePage;

namespace {

// The text between "var CH = " and the ";" that ends its line.
QString placedCharacterJson(const QString& page) {
    // The dot does not match a line break, and the greedy group runs to the last ";" before the
    // line's end. A ";" inside the character therefore does not cut the text short.
    static const QRegularExpression ch(QStringLiteral("var CH = (.*);\\n"));
    const auto m = ch.match(page);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString pageFor(const QString& c) {
    return StrokePage::page(c, 260, QUrl(QStringLiteral("http://127.0.0.1:47615")));
}

} // namespace

TEST(StrokePage, PlacesSideInGridWriterAndErrorLine) {
    // The fraction is dropped, so 260.9 becomes 260 in the style as well as in the writer's
    // options. No @S@ marker may be left over once the side has been put in.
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
    // The fragments are matched to the letter, quotes and commas included, so a change of layout
    // in the page's script also fails here.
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
    // The data path in the script begins with its own slash, so a slash kept at the end of the
    // base would be doubled.
    const QString page =
        StrokePage::page(QStringLiteral("學"), 260, QUrl(QStringLiteral("http://h:9/cdn//")));
    EXPECT_TRUE(page.contains(QStringLiteral("var BASE = \"http://h:9/cdn\";")));
}

// Whatever the character holds, it reaches the script as the same text, and nothing in it can
// end the <script> element or the JavaScript string.
TEST(StrokePage, CharacterIsPlacedAsInertJson) {
    // "@S@@BASE@" looks like the page's own markers and must not be filled in when it comes from
    // the character. U+2028 and U+2029 are valid inside JSON strings, but older JavaScript takes
    // them for line ends.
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
        // An empty text would pass the character checks below without testing anything.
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

// Fractions are cut and not rounded, so 199.99 gives 199, and results lie between 0 and 4096. NaN
// and 1e12 have no int value, and converting them directly would be undefined behaviour in C++.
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

TEST(StrokeDataScheme, ServesOnlyPlainStrokeFileNamesFromItsFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("data"));
    // QFile creates no folders, so this one must exist before the files are written. secret.json
    // lies beside it, as the target for addresses that try to climb out.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name :
         {QStringLiteral("data/學.json"), QStringLiteral("secret.json"),
          QStringLiteral("data/.hidden.json"), QStringLiteral("data/x.txt")}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }
    // The link's own name is an acceptable one; only the file it resolves to lies outside the
    // folder.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("secret.json")),
                            dir.filePath(QStringLiteral("data/link.json"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data/sub.json"))));

    const QString path = QStringLiteral("/npm/hanzi-writer-data@2.0/");
    const QString good = QStringLiteral("vesko-app://local") + path;
    // The first two addresses spell one name, since 學 is the bytes E5 AD B8 in UTF-8, and must
    // lead to the same file. The others each differ from a good address in one respect: the name,
    // what lies under it, a query, the host, the scheme or the path.
    const std::vector<std::pair<QString, bool>> cases{
        {good + QStringLiteral("%E5%AD%B8.json"), true},
        {good + QStringLiteral("學.json"), true},
        {good + QStringLiteral("missing.json"), false},
        {good + QStringLiteral("..%2Fsecret.json"), false},
        {good + QStringLiteral("../secret.json"), false},
        {good + QStringLiteral("%2E%2E%2Fsecret.json"), false},
        {good + QStringLiteral("..%5Csecret.json"), false},
        {good + QStringLiteral(".hidden.json"), false},
        {good + QStringLiteral("x.txt"), false},
        {good + QStringLiteral(".json"), false},
        {good + QStringLiteral("link.json"), false}, // leads out of the folder
        {good + QStringLiteral("sub.json"), false},  // a folder
        {good + QStringLiteral("%E5%AD%B8.json%00"), false},
        {good + QStringLiteral("%E5%AD%B8.json?x=1"), false},
        {QStringLiteral("vesko-app://other") + path + QStringLiteral("%E5%AD%B8.json"), false},
        {QStringLiteral("http://local") + path + QStringLiteral("%E5%AD%B8.json"), false},
        {QStringLiteral("vesko-app://local/npm/hanzi-writer-data@1.0/%E5%AD%B8.json"), false},
        {QStringLiteral("vesko-app://local/%E5%AD%B8.json"), false},
    };
    for (const auto& [address, served] : cases) {
        // An empty result means that nothing is served, be it refused or absent. The served path
        // is compared in canonical form because the temporary folder may itself be reached through
        // links.
        const QString file = vesko::StrokeDataScheme::fileFor(QUrl(address), folder);
        if (served)
            EXPECT_EQ(file,
                      QFileInfo(dir.filePath(QStringLiteral("data/學.json"))).canonicalFilePath())
                << address.toStdString();
        else
            EXPECT_TRUE(file.isEmpty()) << address.toStdString() << " gave " << file.toStdString();
    }
}
