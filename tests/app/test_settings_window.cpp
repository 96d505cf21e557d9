/*
 * Drives the settings window with simulated mouse clicks and key presses, then reads the outcome
 * from the item texts, the model and the reported combinations. The fixture wires one controller
 * to the Qt key monitor and to a fake layout, synthesizer and user defaults. A test first calls
 * open(), which shows the window and waits until it is exposed and active, because click() and the
 * key events need a live window. Items are looked up by objectName, so the names in the QML and
 * the strings here must agree.
 */
#include "app/SettingsWindow.h"

#include "app/SettingsModel.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakeUserDefaults.h"
#include "platform/qt/QtKeyMonitor.h"
#include "ui/Localization.h"
#include "ui/UiEngine.h"

#include <QFont>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <vector>

using namespace vesko;

namespace {

// Key code 2 is the "d" entry of the fixture's layout, and with modifier bit 0x800 the window
// writes the pair as "Alt+D".
constexpr HotkeyCombo optionD{2, 0x800};
// 0x1100 holds two modifier bits, 0x1000 and 0x100, which the window writes together as
// "Ctrl+Super".
constexpr HotkeyCombo controlCommandSpace{49, 0x1100};

class SettingsWindowTest : public ::testing::Test {
protected:
    SettingsWindowTest() {
        // The letter in "Alt+D" rests on this map. Code 49 has no entry here, though the tests
        // expect it to be written as "Space".
        layout.characters = {{2, QStringLiteral("d")}, {0, QStringLiteral("a")}};
        // Reports are appended rather than overwritten, so a test can check how many arrived as
        // well as their values.
        controller.onComboChange = [this](const HotkeyCombo& combo) { reported.push_back(combo); };
    }

    // The checks are EXPECT because gtest's ASSERT macros return without a value and so cannot be
    // used in a function that returns a reference.
    QQuickView& open(const HotkeyCombo& current) {
        controller.show(current);
        QQuickView* window = controller.window();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        // Exposure alone is not enough: Qt Quick gives active focus to an item while its window is
        // active, and key presses go to that item.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return *window;
    }

    // Walks the visual tree: items made by a Repeater are not QObject children of the page.
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        // The search is depth first and tests the parent before its children, so with duplicate
        // names the first match in that order wins.
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = find(child, name)) return found;
        return nullptr;
    }
    // A missing item marks the test as failed but does not stop it, so callers that dereference
    // the result at once check for null themselves.
    QQuickItem* item(const char* name) const {
        QQuickItem* found = find(controller.window()->rootObject(), QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char* name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // ASSERT_NE leaves this helper, not the calling test, which goes on with its next line.
    void click(const char* name) {
        QQuickItem* button = item(name);
        ASSERT_NE(button, nullptr);
        // The centre is taken in the button's own coordinates and mapped to the scene, which is
        // also the coordinate system of the window receiving the click. A 100 by 30 button is
        // pressed at its local point (50, 15).
        const QPointF centre =
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(controller.window(), Qt::LeftButton, {}, centre.toPoint());
    }
    QRectF sceneRect(const char* name) const {
        QQuickItem* found = item(name);
        return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height()))
                     : QRectF();
    }

    // The order of these members matters: loc takes defaults, engine takes loc, and controller
    // takes engine, keys, layout and synthetic. Members are built from top to bottom and destroyed
    // in reverse, so what the controller was given outlives it.
    FakeUserDefaults defaults;
    Localization loc{defaults};
    QtKeyMonitor keys;
    FakeKeyboardLayout layout;
    FakeKeySynthesizer synthetic;
    UiEngine engine{loc};
    SettingsWindowController controller{engine, keys, layout, synthetic};
    std::vector<HotkeyCombo> reported;
};

TEST_F(SettingsWindowTest, OpensAFixedCentredWindowTitledInTheLanguage) {
    // The window is made on the first show(), so before that the controller has none.
    EXPECT_EQ(controller.window(), nullptr);
    QQuickView& window = open(controlCommandSpace);
    EXPECT_EQ(window.size(), QSize(460, 420));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window.minimumSize(), QSize(460, 420));
    EXPECT_EQ(window.maximumSize(), QSize(460, 420));
    EXPECT_EQ(window.rootObject()->size(), QSizeF(460, 420));
    EXPECT_EQ(window.title(), QStringLiteral("Vesko — Cài đặt"));
    EXPECT_TRUE(window.flags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window.flags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.flags().testFlag(Qt::WindowMaximizeButtonHint));
    const QRect area = window.screen()->availableGeometry();
    // QRect::center() works in whole pixels, so an odd remainder can shift a centre by one; hence
    // the tolerance of 1.
    EXPECT_NEAR(window.geometry().center().x(), area.center().x(), 1);
    EXPECT_NEAR(window.geometry().center().y(), area.center().y(), 1);
    EXPECT_EQ(text("recorderText"), QStringLiteral("Ctrl+Super+Space"));
    EXPECT_EQ(text("heading"), QStringLiteral("Cài đặt"));
}

TEST_F(SettingsWindowTest, RecordsAComboFromTheKeyboard) {
    QQuickView& window = open(controlCommandSpace);
    click("changeButton");
    EXPECT_TRUE(controller.model()->recording());
    EXPECT_EQ(text("recorderText"), QStringLiteral("Bấm tổ hợp phím…"));
    EXPECT_EQ(text("changeButton"), QStringLiteral("Huỷ"));

    // D without a modifier is refused: the warning appears, nothing is reported and recording goes
    // on, so the next key press can still supply a valid combination.
    QTest::keyClick(&window, Qt::Key_D);
    EXPECT_TRUE(controller.model()->recording());
    EXPECT_TRUE(item("warning")->isVisible());
    EXPECT_EQ(text("warning"),
              QStringLiteral("Cần ít nhất 1 phím bổ trợ: Ctrl, Alt, Shift, Super"));
    EXPECT_TRUE(reported.empty());

    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    EXPECT_FALSE(controller.model()->recording());
    EXPECT_EQ(controller.model()->combo(), optionD);
    // Comparing the whole vector also proves that the combination was reported once and that the
    // refused key added nothing.
    EXPECT_EQ(reported, std::vector<HotkeyCombo>{optionD});
    EXPECT_EQ(text("recorderText"), QStringLiteral("Alt+D"));
    EXPECT_EQ(text("changeButton"), QStringLiteral("Đổi phím tắt…"));
}

TEST_F(SettingsWindowTest, DefaultButtonReportsOptionD) {
    // The current combination already equals the default, yet the button must still report it.
    open(optionD);
    click("defaultButton");
    EXPECT_EQ(reported, std::vector<HotkeyCombo>{optionD});
    click("changeButton");
    // Pressed during a recording, the default button ends it and reports again. The total is two,
    // one for each press of this button, so starting the recording reported nothing.
    click("defaultButton");
    EXPECT_FALSE(controller.model()->recording());
    EXPECT_EQ(reported, (std::vector<HotkeyCombo>{optionD, optionD}));
}

TEST_F(SettingsWindowTest, LanguageButtonsRelabelAllButTheTitle) {
    open(optionD);
    int changes = 0;
    // The counter is attached after the window has opened, so it counts changes made by the clicks
    // below.
    loc.onChange = [&] { ++changes; };
    click("language_en");
    EXPECT_EQ(loc.lang(), AppLanguage::en);
    // The choice is also written to the user defaults, under the key "app.language".
    EXPECT_EQ(defaults.string(QStringLiteral("app.language")), QStringLiteral("en"));
    EXPECT_EQ(text("heading"), QStringLiteral("Settings"));
    EXPECT_EQ(text("shortcutTitle"), QStringLiteral("Lookup shortcut"));
    EXPECT_EQ(text("defaultButton"), QStringLiteral("Default Alt+D"));
    EXPECT_EQ(text("languageTitle"), QStringLiteral("Language"));
    EXPECT_EQ(text("language_zh"), QStringLiteral("中文"));
    // The title keeps the language in which the window was made, while the labels inside it follow
    // the change.
    EXPECT_EQ(controller.window()->title(), QStringLiteral("Vesko — Cài đặt"));

    click("language_en"); // the language in force, set again all the same
    EXPECT_EQ(changes, 2);
    click("language_zh");
    EXPECT_EQ(text("hint"),
              QStringLiteral("需至少一個輔助鍵（Ctrl、Alt、Shift、Super）。按 Esc 取消。"));
}

TEST_F(SettingsWindowTest, KeyTextsUseLinuxNamesInEveryLanguage) {
    struct Case {
        AppLanguage language;
        const char* defaultButton;
        const char* hint;
        const char* warning;
    };
    const Case cases[] = {
        {AppLanguage::vi, "Mặc định Alt+D",
         "Cần ít nhất 1 phím bổ trợ (Ctrl, Alt, Shift, Super). Esc để huỷ.",
         "Cần ít nhất 1 phím bổ trợ: Ctrl, Alt, Shift, Super"},
        {AppLanguage::zh, "預設 Alt+D",
         "需至少一個輔助鍵（Ctrl、Alt、Shift、Super）。按 Esc 取消。",
         "需至少一個輔助鍵：Ctrl、Alt、Shift、Super"},
        {AppLanguage::en, "Default Alt+D",
         "Need at least one modifier (Ctrl, Alt, Shift, Super). Esc to cancel.",
         "Need at least one modifier: Ctrl, Alt, Shift, Super"},
    };
    QQuickView& window = open(controlCommandSpace);
    // Each pass starts idle. The first click begins a recording, the bare D brings up the warning
    // without ending it, and the second click therefore cancels. The old combination must then be
    // back, ready for the next language.
    for (const Case& c : cases) {
        loc.setLang(c.language);
        click("changeButton");
        QTest::keyClick(&window, Qt::Key_D);
        EXPECT_EQ(text("defaultButton"), QString::fromUtf8(c.defaultButton));
        EXPECT_EQ(text("hint"), QString::fromUtf8(c.hint));
        EXPECT_EQ(text("warning"), QString::fromUtf8(c.warning));
        click("changeButton");
        EXPECT_EQ(text("recorderText"), QStringLiteral("Ctrl+Super+Space"));
    }
}

TEST_F(SettingsWindowTest, ShowingAgainKeepsTheWindowAndTheRecording) {
    QQuickView& window = open(optionD);
    click("changeButton");
    // Showing again in the middle of a recording replaces the model's combination but not the
    // prompt, so the new value is checked through the model.
    controller.show(controlCommandSpace);
    EXPECT_EQ(controller.window(), &window);
    EXPECT_TRUE(controller.model()->recording());
    EXPECT_EQ(controller.model()->combo(), controlCommandSpace);
    EXPECT_EQ(text("recorderText"), QStringLiteral("Bấm tổ hợp phím…"));
}

TEST_F(SettingsWindowTest, ClosingEndsTheRecordingAndShowBringsTheWindowBack) {
    QQuickView& window = open(optionD);
    click("changeButton");
    ASSERT_TRUE(controller.model()->recording());
    // Closing hides the window without destroying it, so this reference stays valid and the later
    // show() must return the same object.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(controller.model()->recording());

    // The language changes while the window is hidden. The title checked at the end is still
    // Vietnamese, so showing the window again does not retitle it.
    loc.setLang(AppLanguage::en);
    QQuickView& again = open(controlCommandSpace);
    EXPECT_EQ(&again, &window);
    EXPECT_TRUE(again.isVisible());
    EXPECT_EQ(text("recorderText"), QStringLiteral("Ctrl+Super+Space"));
    EXPECT_EQ(again.title(), QStringLiteral("Vesko — Cài đặt"));
}

TEST_F(SettingsWindowTest, ControlsFitInsideTheirCardsInEveryLanguage) {
    open(controlCommandSpace);
    for (AppLanguage language : allAppLanguages) {
        loc.setLang(language);
        for (bool recording : {false, true}) {
            // changeShortcut() works as a toggle, so it is called only when the state differs from
            // the wanted one. From the second language on, the idle pass first ends the recording
            // left by the previous language.
            if (recording != controller.model()->recording()) controller.model()->changeShortcut();
            // Qt Quick defers layout to the polish step; rectangles read before it could still
            // belong to the previous language or state.
            ASSERT_TRUE(QQuickTest::qWaitForPolish(controller.window()));
            // Shrinking the card by 16 on each side makes the test demand that padding, not merely
            // that controls stay within the card's edge.
            const QRectF card = sceneRect("shortcutCard").adjusted(16, 16, -16, -16);
            for (const char* name : {"recorder", "changeButton", "defaultButton", "hint"})
                EXPECT_TRUE(card.contains(sceneRect(name)))
                    << name << " in " << rawValue(language).toStdString()
                    << (recording ? " recording" : "");
        }
        ASSERT_TRUE(QQuickTest::qWaitForPolish(controller.window()));
        const QRectF languages = sceneRect("languageCard").adjusted(16, 16, -16, -16);
        for (const char* name : {"language_vi", "language_zh", "language_en"}) {
            EXPECT_TRUE(languages.contains(sceneRect(name))) << name;
            // Three equal buttons share 320 less 16 for the spacing: 304 / 3 is about 101.33, so
            // half a pixel of rounding is allowed.
            EXPECT_NEAR(sceneRect(name).width(), (320.0 - 16) / 3, 0.5) << name;
        }
        // The card must end at 398 or higher up, leaving at least 22 free above the bottom of the
        // 420 high window.
        EXPECT_LE(sceneRect("languageCard").bottom(), 420 - 22);
    }
}

} // namespace

namespace {

TEST_F(SettingsWindowTest, IdleShortcutRowIsSizedByItsOwnTexts) {
    // The default combination is narrower than the recorder box's least width, so its text
    // keeps 18 whatever the labels need; the labels keep 13 where they fit beside the box (the
    // Chinese ones do; the Vietnamese and English ones are a little too wide in DejaVu Serif).
    // The recording texts, wider in every language, play no part.
    open(optionD);
    for (AppLanguage language : allAppLanguages) {
        loc.setLang(language);
        ASSERT_TRUE(QQuickTest::qWaitForPolish(controller.window()));
        const std::string lang = rawValue(language).toStdString();
        EXPECT_EQ(item("recorderText")->property("font").value<QFont>().pixelSize(), 18) << lang;
        if (language != AppLanguage::zh) continue;
        for (const char* button : {"changeButton", "defaultButton"})
            EXPECT_EQ(item(button)->property("labelFont").value<QFont>().pixelSize(), 13) << button;
    }
}

} // namespace
