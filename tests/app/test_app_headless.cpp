// The whole application on the fake platform, without a display server: the delegate launched
// over the real dictionary and a study store of the test's own, the hot key pressed through the
// fake key grab, the selection copied by a scripted front application, and the real panel shown
// offscreen.

#include "app/AppDelegate.h"
#include "platform/fake/FakeNotificationCenter.h"
#include "platform/fake/FakePlatform.h"
#include "platform/web/WebSettings.h"
#include "popup/PopupController.h"
#include "popup/PopupModel.h"
#include "popup/ReversePopupModel.h"
#include "study/StudyStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QQuickItem>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

namespace vesko {
namespace {

class HeadlessApp : public ::testing::Test {
protected:
    void SetUp() override {
        // No request may leave the test: an address that is no web address sends nothing.
        QSettings& web = WebSettings::userSettings();
        web.setValue(QString::fromLatin1(WebSettings::baseURLKey), QStringLiteral("about:blank"));
        web.setValue(QString::fromLatin1(WebSettings::strokeDataBaseURLKey),
                     QStringLiteral("about:blank"));
        qputenv("VESKO_ACCESS_TOKEN", ""); // no token, and no keyring asked

        ASSERT_TRUE(support.isValid());
        AppDelegate::Environment env;
        env.dictionaryPath = QStringLiteral(VESKO_TEST_RESOURCE_DIR "/dict.sqlite");
        env.applicationSupportPath = support.path();
        env.alert = [this](const QString& m, const QString&) { alerts << m; };
        env.about = env.alert;
        app = std::make_unique<AppDelegate>(platform.services(), notifications, env);
        app->applicationDidFinishLaunching();
    }
    void TearDown() override { app.reset(); }

    // Presses the hot key with `selected` in the application in front; the card's model or null.
    QObject* press(std::optional<QString> selected) {
        app->popup().close();
        platform.frontApplicationSelects(std::move(selected));
        if (!platform.hotkeys().press()) return nullptr;
        QQuickItem* card = app->popup().card();
        return card ? card->property("model").value<QObject*>() : nullptr;
    }

    long long historyCount(const char* key) const {
        const QString db =
            QDir(support.path()).filePath(QStringLiteral("KestrovLookup/study.sqlite"));
        sqlite3* h = nullptr;
        long long n = -1;
        if (sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(h,
                                   "SELECT COALESCE(SUM(n), 0) FROM lookup_history WHERE key = ?",
                                   -1, &st, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
                if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(h);
        return n;
    }

    QTemporaryDir support;
    FakePlatform platform;
    FakeNotificationCenter notifications;
    QStringList alerts;
    std::unique_ptr<AppDelegate> app;
};

TEST_F(HeadlessApp, LaunchesAndTheHotKeyOpensThePanelForTheSelection) {
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'|').toStdString();
    ASSERT_NE(app->lookup(), nullptr);
    ASSERT_NE(app->studyStore(), nullptr);
    ASSERT_EQ(platform.hotkeys().registered.size(), 1u);
    EXPECT_EQ(platform.hotkeys().registered.back(),
              (FakeGlobalHotkeys::Combination{2, 0x800})); // ⌥D
    ASSERT_EQ(notifications.added.size(), 2u);             // the reminder and the launch

    auto* hoc = qobject_cast<PopupModel*>(press(QStringLiteral("學")));
    ASSERT_NE(hoc, nullptr);
    EXPECT_EQ(hoc->title(), QStringLiteral("Học"));
    EXPECT_TRUE(hoc->hasNghia());
    EXPECT_EQ(historyCount("學"), 1);

    auto* phrase = qobject_cast<PopupModel*>(press(QStringLiteral("學生")));
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(phrase->charCount(), 2);
    EXPECT_EQ(historyCount("學生"), 0);

    auto* reverse = qobject_cast<ReversePopupModel*>(press(QStringLiteral("ma")));
    ASSERT_NE(reverse, nullptr);
    EXPECT_FALSE(reverse->hasNoMatch());

    auto* unreadable = qobject_cast<PopupModel*>(press(std::nullopt));
    ASSERT_NE(unreadable, nullptr);
    EXPECT_EQ(unreadable->phrase(), QStringLiteral("Không đọc được vùng chọn. Thử lại."));

    auto* none = qobject_cast<PopupModel*>(press(QStringLiteral("12")));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->phrase(), QStringLiteral("Không có chữ Hán trong vùng chọn."));

    platform.trust().trusted = false;
    const int chords = platform.keys().copyChords;
    auto* untrusted = qobject_cast<PopupModel*>(press(QStringLiteral("學")));
    ASSERT_NE(untrusted, nullptr);
    EXPECT_TRUE(untrusted->isMessage());
    EXPECT_EQ(platform.keys().copyChords, chords);

    // The user's clipboard is never left changed.
    EXPECT_FALSE(platform.clipboard().text().has_value());
}

TEST_F(HeadlessApp, ThePanelAddsItsLookupToTheDeck) {
    auto* vm = qobject_cast<PopupModel*>(press(QStringLiteral("經絡")));
    ASSERT_NE(vm, nullptr);
    const auto total = app->studyStore()->summary().total;
    vm->addToStudy();
    EXPECT_TRUE(vm->addedToStudy());
    EXPECT_EQ(app->studyStore()->summary().total, total + 1);
    EXPECT_EQ(app->studyStore()->countInDeck({"phrase:經絡"}), 1);
}

} // namespace
} // namespace vesko
