// Vesko.Ui as the views use it: the Localization and Style singletons of the one engine, and the
// shared button's accessibility and keyboard handling.

#include "platform/fake/FakeUserDefaults.h"
#include "ui/Localization.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"
#include "ui/WindowHost.h"

#include "../support/LogCapture.h"

#include <QFont>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace vesko {
namespace {

// googletest makes a new fixture for each test, so a language chosen in one does not reach the
// next. The order of the members matters: the language is built on the defaults and the engine on
// the language. Objects from `make` are locals of the test body and so are gone before the engine.
class UiQml : public ::testing::Test {
protected:
    // An object of the QML text, made in the test's engine.
    std::unique_ptr<QObject> make(const QByteArray& qml) {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/ui-test.qml")));
        std::unique_ptr<QObject> object(component.create());
        // An ASSERT cannot be used in a function that returns a value, so a failure is noted here
        // with the QML errors and null goes back; callers assert on it before use.
        EXPECT_NE(object, nullptr) << component.errorString().toStdString();
        return object;
    }
    static QString text(const std::unique_ptr<QObject>& o, const char* name) {
        return o ? o->property(name).toString() : QString();
    }

    FakeUserDefaults defaults;
    Localization language{defaults};
    UiEngine engine{language};
};

// A window whose view does not load is a broken build: it says so even in a normal run.
TEST_F(UiQml, AViewThatDoesNotLoadIsReportedWithoutAnyRule) {
    test::LogCapture capture;
    QObject model;
    auto window = WindowHost::create(
        engine, UiEngine::moduleFile(QStringLiteral("Ui"), QStringLiteral("Missing.qml")), &model,
        QStringLiteral("t"), QSize(100, 100));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->status(), QQuickView::Error);
    const auto lines = capture.lines("vesko.windows");
    ASSERT_FALSE(lines.empty()) << capture.text();
    EXPECT_EQ(lines[0].type, QtCriticalMsg);
    // `rfind` from position 0 can match only at the start, so this is a prefix test; the wording
    // after the file name is left open.
    EXPECT_EQ(lines[0].text.rfind("Missing.qml: ", 0), 0u) << lines[0].text;
}

TEST_F(UiQml, LocalizationIsTheEnginesOwnAndTFollowsTheLanguage) {
    // `follows` and `readOnce` are given the same three texts and differ only in the call, `t` or
    // `text`, so the switch to zh below tells them apart. `choose` lets C++ start a write that
    // comes from QML.
    auto page = make(R"(
        import QtQml
        import Vesko.Ui
        QtObject {
            property QtObject instance: Localization
            property string lang: Localization.lang
            property string follows: Localization.t("Đóng", "關閉", "Close")
            property string readOnce: Localization.text("Đóng", "關閉", "Close")
            function choose(code) { Localization.lang = code }
        }
    )");
    ASSERT_NE(page, nullptr);
    // The singleton must be the very object this engine was given; with another one, changes made
    // through `language` would not reach the page.
    EXPECT_EQ(page->property("instance").value<QObject*>(), &language);
    EXPECT_NE(page->property("instance").value<QObject*>(), &Localization::shared());
    EXPECT_EQ(text(page, "lang"), QStringLiteral("vi"));
    EXPECT_EQ(text(page, "follows"), QStringLiteral("Đóng"));

    language.setLang(AppLanguage::zh);
    EXPECT_EQ(text(page, "lang"), QStringLiteral("zh"));
    EXPECT_EQ(text(page, "follows"), QStringLiteral("關閉"));
    EXPECT_EQ(text(page, "readOnce"), QStringLiteral("Đóng")); // chosen when it was bound

    // QML sets the language through the same object: it is stored and told.
    int told = 0;
    // Set only now, so the change to zh above is not counted and the one write from QML gives
    // exactly 1.
    language.onChange = [&] { ++told; };
    // A QML function with untyped parameters takes them as QVariant, so the string is wrapped to
    // match. The call runs directly on this thread, and the checks can follow at once.
    QMetaObject::invokeMethod(page.get(), "choose", Q_ARG(QVariant, QStringLiteral("en")));
    EXPECT_EQ(language.lang(), AppLanguage::en);
    EXPECT_EQ(defaults.string(QStringLiteral("app.language")), QStringLiteral("en"));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(text(page, "follows"), QStringLiteral("Close"));
    QMetaObject::invokeMethod(page.get(), "choose", Q_ARG(QVariant, QStringLiteral("fr")));
    EXPECT_EQ(language.lang(), AppLanguage::en); // not a language: ignored
}

TEST_F(UiQml, StyleGivesThePaletteAndTheTypefaces) {
    auto style = make(R"(
        import QtQuick
        import Vesko.Ui
        QtObject {
            property color paper: Style.paper
            property color gold: Style.gold
            property string serif: Style.serif
            property string cjk: Style.cjk
            property font body: Style.georgia(13.4)
            property font italic: Style.georgia(14, true)
            property font bold: Style.georgiaBold(15.6)
            property font han: Style.songti(0.2)
        }
    )");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->property("paper").value<QColor>(), Palette::paper());
    EXPECT_EQ(style->property("gold").value<QColor>(), Palette::gold());
    EXPECT_EQ(text(style, "serif"), Theme::family(QStringLiteral("Georgia")));
    EXPECT_EQ(text(style, "cjk"), Theme::family(QStringLiteral("Songti SC")));

    // The sizes pin down the rounding: 13.4 goes to 13 but 15.6 to 16, where cutting off would
    // give 15. 0.2 would round to 0, which QFont does not accept as a pixel size, hence the 1.
    const struct {
        const char* name;
        QString family;
        int pixels;
        bool italic;
        bool bold;
    } fonts[] = {
        {"body", Theme::family(QStringLiteral("Georgia")), 13, false, false},
        {"italic", Theme::family(QStringLiteral("Georgia")), 14, true, false},
        {"bold", Theme::family(QStringLiteral("Georgia-Bold")), 16, false, true},
        {"han", Theme::family(QStringLiteral("Songti SC")), 1, false, false}, // at least 1 px
    };
    for (const auto& f : fonts) {
        // A QFont reports the attributes that were requested, not those of the font the system
        // matched to them, so a substituted font does not change these answers.
        const QFont font = style->property(f.name).value<QFont>();
        EXPECT_EQ(font.family(), f.family) << f.name;
        EXPECT_EQ(font.pixelSize(), f.pixels) << f.name;
        EXPECT_EQ(font.italic(), f.italic) << f.name;
        EXPECT_EQ(font.bold(), f.bold) << f.name;
    }
}

TEST_F(UiQml, ButtonsNameThemselvesForAccessibility) {
    // The attached `Accessible` values are bound to properties of the root item, where C++ can
    // read them by name; the roles come over as plain ints.
    auto page = make(R"(
        import QtQuick
        import Vesko.Ui
        Item {
            PlainButton { id: plain; text: "Lưu" }
            PlainButton { id: tipped; text: "✎"; tip: "Sửa âm" }
            TextButton { id: labelled; text: "Đóng" }
            property int plainRole: plain.Accessible.role
            property string plainName: plain.Accessible.name
            property string tippedName: tipped.Accessible.name
            property int labelledRole: labelled.Accessible.role
            property string labelledName: labelled.Accessible.name
        }
    )");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("plainRole").toInt(), int(QAccessible::Button));
    EXPECT_EQ(text(page, "plainName"), QStringLiteral("Lưu"));
    EXPECT_EQ(text(page, "tippedName"), QStringLiteral("Sửa âm")); // the tip names an icon
    EXPECT_EQ(page->property("labelledRole").toInt(), int(QAccessible::Button));
    EXPECT_EQ(text(page, "labelledName"), QStringLiteral("Đóng"));
}

TEST_F(UiQml, TabFocusesAButtonAndItsKeysPressItButAClickTakesNoFocus) {
    // Declared before `page`, so that the page is destroyed first on each way out, also when an
    // ASSERT returns early.
    QQuickWindow window;
    window.resize(200, 100);
    auto page = make(R"(
        import QtQuick
        import Vesko.Ui
        Row {
            property int firstClicks: 0
            property int secondClicks: 0
            PlainButton {
                objectName: "first"; width: 80; height: 40; text: "Một"
                onClicked: parent.firstClicks++
            }
            TextButton {
                objectName: "second"; width: 80; height: 40; text: "Hai"
                onClicked: parent.secondClicks++
            }
        }
    )");
    ASSERT_NE(page, nullptr);
    auto* row = qobject_cast<QQuickItem*>(page.get());
    ASSERT_NE(row, nullptr);
    // This sets only the visual parent, which puts the row into the window's scene; `page` still
    // owns it.
    row->setParentItem(window.contentItem());
    window.show();
    window.requestActivate();
    // The request above takes effect only once events have run, and the focus checks below need an
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* first = row->findChild<QQuickItem*>(QStringLiteral("first"));
    auto* second = row->findChild<QQuickItem*>(QStringLiteral("second"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // A click presses the button and leaves the keyboard focus where it was.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(40, 20));
    // The row has no spacing or offset, so the first button covers 80 by 40 from the corner and
    // (40, 20) is its middle.
    EXPECT_EQ(page->property("firstClicks").toInt(), 1);
    EXPECT_FALSE(first->hasActiveFocus());

    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(first->hasActiveFocus());
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(&window, key);
    // One press from the click and one from each of the three keys: 1 + 3 = 4.
    EXPECT_EQ(page->property("firstClicks").toInt(), 4);

    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(second->hasActiveFocus());
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(page->property("secondClicks").toInt(), 1);
    // Still 4: Return went to the focused button alone.
    EXPECT_EQ(page->property("firstClicks").toInt(), 4);

    // Another key does nothing.
    QTest::keyClick(&window, Qt::Key_A);
    EXPECT_EQ(page->property("secondClicks").toInt(), 1);
    row->setParentItem(nullptr);
}

} // namespace
} // namespace vesko
