// The texts the application delegate builds around the hot key and the tray: the lookup item of
// the tray menu, the launch notification and the start-up alerts, in the three UI languages, over
// the fake platform.

#include "app/AppDelegate.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakeKeyMonitor.h"
#include "platform/fake/FakeRunLoop.h"
#include "platform/fake/FakeUserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/web/WebSettings.h"
#include "ui/Localization.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace vesko {
namespace {

class RecordingNotifications final : public NotificationCenter {
public:
    void requestAuthorization(std::function<void(bool)> done) override { done(true); }
    void add(const NotificationRequest& request) override { added.push_back(request); }
    std::vector<NotificationRequest> added;
};

// One launch over fakes: no dictionary (so no databases), the hot key as stored.
struct Launch {
    // With nothing stored, no hot key value is written to the defaults, and the texts must then
    // name the fallback combination, Alt+D. A stored one is written under the two key names
    // HotkeyConfig::load reads, so it takes the same path as a user's saved choice.
    explicit Launch(std::optional<HotkeyCombo> stored) {
        auto layout = std::make_unique<FakeKeyboardLayout>();
        // Only the letter keys these tests name need an entry. Space, key 49, gets its name from
        // the fixed table in HotkeyConfig::keyName, not from the layout.
        layout->characters = {{2, QStringLiteral("d")}, {40, QStringLiteral("k")}};
        auto defaults = std::make_unique<FakeUserDefaults>();
        if (stored) {
            defaults->setInteger(QStringLiteral("hotkey.keyCode"), stored->keyCode);
            defaults->setInteger(QStringLiteral("hotkey.carbonModifiers"), stored->carbonModifiers);
        }
        // The fakes are in place before the delegate is built from `platform` below.
        platform.clipboard = std::make_unique<FakeClipboard>();
        platform.keys = std::make_unique<FakeKeySynthesizer>();
        platform.modifiers = std::make_unique<FakeModifierState>();
        platform.hotkeys = std::make_unique<FakeGlobalHotkeys>();
        platform.keyboardLayout = std::move(layout);
        platform.trust = std::make_unique<FakeInputTrust>();
        platform.runLoop = std::make_unique<FakeRunLoop>();
        platform.defaults = std::move(defaults);
        platform.keyMonitor = std::make_unique<FakeKeyMonitor>();

        AppDelegate::Environment env;
        // The callback keeps `this`, so a Launch must stay where it was built; moving it would
        // leave the delegate writing to the old object. The tests hold it as a local variable.
        env.alert = [this](const QString& m, const QString& i) { alerts.push_back({m, i}); };
        // About texts land in the same list, so a count of `alerts` covers both kinds.
        env.about = env.alert;
        app = std::make_unique<AppDelegate>(platform, notifications, env);
        // The launch runs inside the constructor, so a test can look at the menu, the
        // notifications and the alerts as soon as it has the object.
        app->applicationDidFinishLaunching();
    }

    // Picks the notification by its identifier and passes over others. Without a match the result
    // is an empty string, which equals none of the expected bodies, so a launch that announces
    // nothing fails the comparison.
    QString launchBody() const {
        for (const NotificationRequest& r : notifications.added)
            if (r.identifier == QStringLiteral("vesko.launch")) return r.body;
        return {};
    }

    // `app` is declared last and so destroyed first, while the services, the notification list and
    // the `alerts` its callbacks write to still exist.
    PlatformServices platform;
    RecordingNotifications notifications;
    std::vector<std::pair<QString, QString>> alerts;
    std::unique_ptr<AppDelegate> app;
};

class AppTexts : public ::testing::Test {
protected:
    // The language is state shared by the whole process. Putting it back to Vietnamese keeps a
    // test from depending on the language the one before it ended with.
    void TearDown() override { Localization::shared().setLang(AppLanguage::vi); }
};

TEST_F(AppTexts, LookupItemAndLaunchNotificationNameTheTrayAndLinuxKeys) {
    struct Case {
        AppLanguage language;
        std::optional<HotkeyCombo> stored;
        const char* lookupItem;
        const char* body;
    };
    // The mask is a sum of modifier bits: 0x1100 is 0x1000 (Ctrl) + 0x100 (Super), and 0x1B00 adds
    // 0x800 (Alt) and 0x200 (Shift). So {40, 0x1B00} gives all four names and then the layout's
    // "k" in upper case.
    const Case cases[] = {
        {AppLanguage::vi, std::nullopt, "Tra cứu (Alt+D)",
         "Ở khay hệ thống (biểu tượng Vesko). Bôi đen chữ Hán rồi bấm Alt+D để tra."},
        {AppLanguage::zh, std::nullopt, "查詢 (Alt+D)",
         "在系統匣（Vesko 圖示）。選取漢字後按 Alt+D 查詢。"},
        {AppLanguage::en, std::nullopt, "Look up (Alt+D)",
         "In the system tray (the Vesko icon). Select Hán text, then press Alt+D to look up."},
        {AppLanguage::en, HotkeyCombo{49, 0x1100}, "Look up (Ctrl+Super+Space)",
         "In the system tray (the Vesko icon). Select Hán text, then press Ctrl+Super+Space to "
         "look up."},
        {AppLanguage::vi, HotkeyCombo{40, 0x1B00}, "Tra cứu (Ctrl+Alt+Shift+Super+K)",
         "Ở khay hệ thống (biểu tượng Vesko). Bôi đen chữ Hán rồi bấm Ctrl+Alt+Shift+Super+K "
         "để tra."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lookupItem);
        // Set before the launch, so that the menu and the notification are built in this language
        // from the start.
        Localization::shared().setLang(c.language);
        Launch launch(c.stored);
        ASSERT_NE(launch.app->lookupMenuItem(), nullptr);
        EXPECT_EQ(launch.app->lookupMenuItem()->text(), QString::fromUtf8(c.lookupItem));
        EXPECT_EQ(launch.launchBody(), QString::fromUtf8(c.body));
    }
}

TEST_F(AppTexts, MenuShowsNoMacGlyphsAndItsKeysInLinuxForm) {
    Localization::shared().setLang(AppLanguage::en);
    // 0x900 is 0x800 (Alt) + 0x100 (Super).
    Launch launch(HotkeyCombo{40, 0x900});
    QStringList shortcuts;
    for (QAction* action : launch.app->menu()->actions()) {
        for (QChar glyph : {u'⌘', u'⌥', u'⌃', u'⇧'})
            EXPECT_FALSE(action->text().contains(glyph)) << action->text().toStdString();
        // Only real QAction shortcuts are gathered, in menu order. The lookup item is not among
        // those expected below: its keys stand in its text.
        if (!action->shortcut().isEmpty())
            shortcuts << action->shortcut().toString(QKeySequence::NativeText);
    }
    EXPECT_EQ(launch.app->lookupMenuItem()->text(), QStringLiteral("Look up (Alt+Super+K)"));
    EXPECT_EQ(shortcuts, (QStringList{QStringLiteral("Ctrl+,"), QStringLiteral("Ctrl+Q")}));
}

TEST_F(AppTexts, MissingDictionaryAlertNamesTheResourcesNotABundle) {
    const std::pair<AppLanguage, const char*> cases[] = {
        {AppLanguage::vi, "Không tìm thấy dict.sqlite trong tài nguyên của ứng dụng."},
        {AppLanguage::zh, "在程式資源中找不到 dict.sqlite。"},
        {AppLanguage::en, "dict.sqlite not found among the application's resources."},
    };
    for (const auto& [language, informative] : cases) {
        Localization::shared().setLang(language);
        Launch launch(std::nullopt);
        // Stops here unless there is exactly one alert, which also guards the index below. The
        // pair holds the message and then the informative text; only the latter is compared.
        ASSERT_EQ(launch.alerts.size(), 1u);
        EXPECT_EQ(launch.alerts[0].second, QString::fromUtf8(informative));
    }
}

} // namespace
} // namespace vesko

// GoogleTest takes its own options out of argv first, so QApplication does not see them.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Must come before the QApplication, whose constructor picks the platform plugin. The final 1
    // overrides a value already in the environment, so no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // A QSettings made without names of its own derives its location from these two, so they are
    // set before the settings are touched below.
    QApplication::setOrganizationName(QStringLiteral("Vesko"));
    QApplication::setApplicationName(QStringLiteral("Vesko"));
    // The "app_open" event goes nowhere: nothing listens on the discard port.
    vesko::WebSettings::userSettings().setValue(QString::fromLatin1(vesko::WebSettings::baseURLKey),
                                                QStringLiteral("http://127.0.0.1:9"));
    return RUN_ALL_TESTS();
}
