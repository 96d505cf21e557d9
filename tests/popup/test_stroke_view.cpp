// The stroke-order view on a real display (an Xvfb of this program's own), fetching its data
// from vesko-service's stroke path.

#include "LocalService.h"
#include "ViewSupport.h"

#include "platform/fake/FakeUserDefaults.h"
#include "platform/web/WebSettings.h"
#include "ui/Localization.h"
#include "ui/UiEngine.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace vesko;

namespace {

// One service process is shared by the whole suite, while the language, the engine and the window
// are new for each test.
class StrokeView : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service = std::make_unique<LocalService>(QStringLiteral(VESKO_SERVICE_EXE));
    }
    static void TearDownTestSuite() { service.reset(); }

    void SetUp() override {
        // A fatal failure in SetUp keeps GoogleTest from running the test's body.
        ASSERT_TRUE(service->isRunning()) << "vesko-service did not start";
        // The address is a stored setting that outlives a test, so it is written again each time;
        // otherwise the test that points to a stopped service would affect the ones after it.
        pointAt(service->url());
        window.resize(300, 360);
        window.show();
    }

    static void pointAt(const QUrl& base) {
        WebSettings::userSettings().setValue(WebSettings::strokeDataBaseURLKey, base.toString());
    }

    // A StrokeOrderView of side 260 for `character`, in the window.
    QQuickItem* view(const QString& character) {
        // The component is a child of the window and so lives as long as the window does.
        auto* component = new QQmlComponent(&engine, &window);
        component->setData("import QtQuick\nimport Vesko.Ui\n"
                           "StrokeOrderView { side: 260; character: \"\" }",
                           QUrl());
        EXPECT_TRUE(component->isReady()) << component->errorString().toStdString();
        // The character is set while the object is still being created, so it replaces the empty
        // one before creation completes.
        QObject* object = component->createWithInitialProperties({{"character", character}});
        auto* item = qobject_cast<QQuickItem*>(object);
        EXPECT_NE(item, nullptr);
        if (!item) return nullptr;
        // The two parents do different jobs: the QObject parent deletes the item, and the parent
        // item puts it into the window's scene.
        item->setParent(&window);
        item->setParentItem(window.contentItem());
        return item;
    }
    static QObject* web(QQuickItem* v) { return v->property("webView").value<QObject*>(); }

    static inline std::unique_ptr<LocalService> service;
    // The order matters: each member is built from the one before it, and destruction runs
    // backwards. The window goes first and takes its views along while the engine still exists.
    FakeUserDefaults defaults;
    Localization language{defaults};
    UiEngine engine{language};
    QQuickWindow window;
};

} // namespace

TEST_F(StrokeView, DrawsWithDataFromTheService) {
    QQuickItem* v = view(QStringLiteral("學"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->implicitWidth(), 260);
    EXPECT_EQ(v->implicitHeight(), 300);
    ASSERT_EQ(waitForStrokePage(web(v), 20000), QStringLiteral("ready"));
    // The writer has drawn the character's strokes into the grid.
    EXPECT_GT(
        evaluateInPage(web(v), "document.querySelectorAll('#target svg path').length").toInt(), 0);
    EXPECT_EQ(evaluateInPage(web(v), "getComputedStyle(caption).display"), QStringLiteral("block"));
    EXPECT_EQ(evaluateInPage(web(v), "getComputedStyle(document.getElementById('grid')).width"),
              QStringLiteral("260px"));
}

TEST_F(StrokeView, LoadsOncePerCharacter) {
    QQuickItem* v = view(QStringLiteral("學"));
    ASSERT_EQ(waitForStrokePage(web(v), 20000), QStringLiteral("ready"));
    // A value on the page's window object lives only as long as that page, so it tells a kept page
    // from a newly loaded one.
    evaluateInPage(web(v), "window.keptPage = 1");

    v->setProperty("character", QStringLiteral("學")); // the same character: the page stays
    // Gives an unwanted reload time to happen before the marker is read.
    turnEventLoop(300);
    EXPECT_EQ(evaluateInPage(web(v), "window.keptPage"), QStringLiteral("1"));

    v->setProperty("character", QStringLiteral("數")); // another one: a new page
    // Without this pause the wait below could still find the old page, which is ready already.
    turnEventLoop(300);
    ASSERT_EQ(waitForStrokePage(web(v), 20000), QStringLiteral("ready"));
    EXPECT_EQ(evaluateInPage(web(v), "window.keptPage"), QStringLiteral("undefined"));
    EXPECT_EQ(evaluateInPage(web(v), "character"), QStringLiteral("數"));
}

TEST_F(StrokeView, CharacterWithoutStrokeDataShowsTheErrorLine) {
    QQuickItem* v = view(QStringLiteral("a"));
    ASSERT_EQ(waitForStrokePage(web(v), 20000), QStringLiteral("error"));
    EXPECT_EQ(evaluateInPage(web(v), "getComputedStyle(caption).display"), QStringLiteral("none"));
    // The page's script returns early while ready is false.
    EXPECT_EQ(evaluateInPage(web(v), "ready"), QStringLiteral("false"));
}

TEST_F(StrokeView, MarkupInTheCharacterStaysText) {
    // If the character were parsed as markup, "</script>" would end the script and "<b>" would add
    // a second b element.
    QQuickItem* v = view(QStringLiteral("</script><b>x"));
    ASSERT_EQ(waitForStrokePage(web(v), 20000), QStringLiteral("error")); // no such data
    EXPECT_EQ(evaluateInPage(web(v), "character"), QStringLiteral("</script><b>x"));
    EXPECT_EQ(evaluateInPage(web(v), "document.getElementsByTagName('b').length"),
              QStringLiteral("1")); // only the caption's own
}

TEST_F(StrokeView, WithoutTheServiceTheErrorLineShows) {
    // Starting a service and stopping it yields an address that was just in use and now refuses
    // connections. The suite's shared service keeps running.
    LocalService stopped(QStringLiteral(VESKO_SERVICE_EXE));
    ASSERT_TRUE(stopped.isRunning());
    const QUrl address = stopped.url();
    stopped.stop(); // nothing listens there any more
    pointAt(address);

    QQuickItem* v = view(QStringLiteral("學"));
    ASSERT_EQ(waitForStrokePage(web(v), 20000), QStringLiteral("error"));
    EXPECT_EQ(evaluateInPage(web(v), "getComputedStyle(errorLine).display"),
              QStringLiteral("block"));
}

TEST_F(StrokeView, WithoutTheScriptTheOfflinePageShows) {
    QTemporaryDir empty;
    const QByteArray saved = qgetenv("VESKO_RESOURCE_DIR");
    qputenv("VESKO_RESOURCE_DIR", empty.path().toUtf8());
    QQuickItem* v = view(QStringLiteral("學"));
    // Restored before the assertion below, whose early return would otherwise leave the empty
    // folder set for later tests. The view therefore has to look for the script while it is being
    // created.
    qputenv("VESKO_RESOURCE_DIR", saved);
    ASSERT_NE(v, nullptr);
    // The offline page has no script to report a state, so its text is read instead of waiting for
    // "ready" or "error".
    EXPECT_EQ(evaluateInPage(web(v), "document.body.innerText", 10000),
              QStringLiteral("Thiếu thư viện nét bút."));
}

namespace {

// Without an address of the user's own the stroke data comes from the application's resources:
// no service runs for these.
class StrokeViewBundled : public StrokeView {
protected:
    // These hide the base's suite functions, so the service pointer stays null. That is why SetUp
    // below does not call the base's, which would use it.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void SetUp() override {
        // The other suite's tests store an address, which would otherwise be used here too.
        WebSettings::userSettings().remove(WebSettings::strokeDataBaseURLKey);
        window.resize(300, 360);
        window.show();
    }
};

} // namespace

TEST_F(StrokeViewBundled, DrawsWithTheDataAmongTheResources) {
    QQuickItem* v = view(QStringLiteral("學"));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(waitForStrokePage(web(v), 20000), QStringLiteral("ready"));
    EXPECT_EQ(evaluateInPage(web(v), "BASE"), QStringLiteral("vesko-app://local"));
    EXPECT_GT(
        evaluateInPage(web(v), "document.querySelectorAll('#target svg path').length").toInt(), 0);
    EXPECT_EQ(evaluateInPage(web(v), "getComputedStyle(caption).display"), QStringLiteral("block"));
}

TEST_F(StrokeViewBundled, CharacterTheDataLacksShowsTheErrorLine) {
    // encodeURIComponent leaves dots alone but encodes the slash, so the second one is asked for
    // as "..%2Fhanzi-writer.min.json".
    for (const QString& character : {QStringLiteral("a"), QStringLiteral("../hanzi-writer.min")}) {
        QQuickItem* v = view(character);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(waitForStrokePage(web(v), 20000), QStringLiteral("error"))
            << character.toStdString();
        EXPECT_EQ(evaluateInPage(web(v), "getComputedStyle(caption).display"),
                  QStringLiteral("none"));
    }
}
