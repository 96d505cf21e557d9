// The application end to end: hot key, selection from another X client, lookup panel, study
// deck, usage events and statistics reaching vesko-service.

#include "AppHarness.h"

#include "app/AppDelegate.h"
#include "app/HotkeyConfig.h"
#include "app/SettingsModel.h"
#include "app/SettingsWindow.h"
#include "core/LookupResult.h"
#include "platform/Platform.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/web/WebSettings.h"
#include "popup/PopupController.h"
#include "popup/PopupModel.h"
#include "popup/ReversePopupModel.h"
#include "study/StudyStore.h"
#include "study/StudySyncService.h"
#include "ui/Localization.h"
#include "windows/LessonsViewModel.h"
#include "windows/LessonsWindowController.h"
#include "windows/ProfileModel.h"
#include "windows/ProfileWindowController.h"
#include "windows/QuizModel.h"
#include "windows/QuizWindowController.h"
#include "windows/StudyViewModel.h"
#include "windows/StudyWindowController.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace std::chrono_literals;
using vesko::e2e::settle;
using vesko::e2e::waitFor;

namespace vesko {
namespace {

// X11's modifier bits (Mod1 is Alt, Mod4 is Super); <X11/X.h> itself clashes with Qt's names.
constexpr unsigned ControlMask = 1u << 2;
constexpr unsigned Mod1Mask = 1u << 3;
constexpr unsigned Mod4Mask = 1u << 6;

// Alt+D in the application's own codes, which are not X11's: key 2 with modifier 0x800. Tests that
// use Mod1Mask mean the same Alt, but as the X server sees it.
constexpr HotkeyCombo optionD{2, 0x800};

// Nanoseconds on a monotonic clock, so a change of the wall clock cannot reorder a key press and
// the copy that follows it.
std::int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Matches the start of the title because the text can carry a suffix: "Học hôm nay" finds "Học hôm
// nay (15)". Null when nothing matches.
QAction* menuItem(QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions())
        if (a->text().startsWith(title)) return a;
    return nullptr;
}

// Without SQLITE_OPEN_CREATE a wrong path fails instead of leaving a new empty database behind.
// The handle is closed on failure too, since SQLite can hand one out even when opening fails.
bool execSql(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    bool ok = sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(h);
    return ok;
}

// Returns the first column of the first row, or -1 when the database cannot be opened or the query
// fails. A poll for == 1 or >= 1 therefore just keeps waiting while the database is not readable.
long long serviceCount(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    long long n = -1;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        // Finalizing a null statement is a no-op, so a failed prepare needs no branch of its own.
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return n;
}

// GoogleTest builds a new fixture for each test, so each one gets its own service database,
// support folder, clients and delegate. The home folder is different: it belongs to the process,
// and what is stored there passes from one test to the next.
class AppEndToEnd : public ::testing::Test, public e2e::AppHarness {
protected:
    // Tests that start the application differently set these before SetUp runs.
    QString dictionaryPath = realDictionary();
    // When left empty, start() uses the harness's own temporary support folder.
    std::optional<QString> supportPath;

    // A non-empty result is the reason for the failure; the assertion prints it, and GoogleTest
    // then skips the test body.
    void SetUp() override { ASSERT_EQ(start(dictionaryPath, supportPath), ""); }
    void TearDown() override {
        // The delegate goes first, so that it is no longer there when its stored combination is
        // removed below.
        stop();
        // The next test of this process starts with the default hot key again.
        QSettings settings(QStringLiteral("Vesko"), QStringLiteral("Vesko"));
        settings.remove(QStringLiteral("hotkey.keyCode"));
        settings.remove(QStringLiteral("hotkey.carbonModifiers"));
    }
};

TEST_F(AppEndToEnd, LooksUpAddsToStudyAndReportsToTheService) {
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(u'|').toStdString();
    ASSERT_NE(app->studyStore(), nullptr);
    EXPECT_EQ(app->lookupMenuItem()->text(), QStringLiteral("Tra cứu (Alt+D)"));

    ASSERT_TRUE(owner.command(QStringLiteral("own 2000 40 30"), QStringLiteral("owned")));
    // The clipboard as another X client reads it. The lookup may use the clipboard on its way, so
    // this is compared again once the panel is there.
    const QStringList before = client.dump();
    ASSERT_FALSE(before.isEmpty());

    // lookUp returns a plain QObject, and the cast also checks which kind of card opened: it gives
    // null for a reverse lookup's model.
    auto* vm = qobject_cast<PopupModel*>(lookUp(QStringLiteral("學")));
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(vm->title(), QStringLiteral("Học"));
    EXPECT_TRUE(vm->hasNghia());
    ASSERT_TRUE(app->popup().panel());
    EXPECT_TRUE(waitFor([this] { return app->popup().panel()->isExposed(); }));
    EXPECT_EQ(client.dump(), before) << "the clipboard was not put back";

    // Save a screenshot of the panel for review.
    QDir().mkpath(QStringLiteral(VESKO_ARTIFACT_DIR));
    // Lets the panel finish painting before its window is grabbed.
    settle(300ms);
    app->popup().panel()->grabWindow().save(
        QStringLiteral(VESKO_ARTIFACT_DIR "/e2e-panel-hoc.png"));

    EXPECT_TRUE(vm->texts().values().contains(QStringLiteral("＋ Học")));
    EXPECT_EQ(app->studyStore()->countInDeck({"char:學"}), 1); // seeded already
    // Adding a character that is already in the deck must leave the total alone and still mark the
    // card as added.
    const auto totalBefore = app->studyStore()->summary().total;
    vm->addToStudy();
    EXPECT_EQ(app->studyStore()->summary().total, totalBefore);
    EXPECT_TRUE(vm->addedToStudy());

    // A word outside the seeded deck becomes a new card.
    auto* phrase = qobject_cast<PopupModel*>(lookUp(QStringLiteral("經絡")));
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(phrase->charCount(), 2);
    phrase->addToStudy();
    // A uid is the kind, a colon and the text, so the two characters 經絡 are stored as one phrase
    // card and not as two char cards.
    EXPECT_EQ(app->studyStore()->countInDeck({"phrase:經絡"}), 1);

    // Latin letters are looked up in reverse and open another kind of card. On a failed cast the
    // message names the class that came instead.
    QObject* reverseCard = lookUp(QStringLiteral("ma"));
    ASSERT_NE(reverseCard, nullptr);
    auto* reverse = qobject_cast<ReversePopupModel*>(reverseCard);
    ASSERT_NE(reverse, nullptr) << reverseCard->metaObject()->className() << " "
                                << reverseCard->property("phrase").toString().toStdString();
    EXPECT_FALSE(reverse->hasNoMatch());

    // Digits are neither Chinese characters nor a word to look up in reverse, so the panel opens
    // with a message instead of an entry.
    auto* message = qobject_cast<PopupModel*>(lookUp(QStringLiteral("12")));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isMessage());
    EXPECT_EQ(message->phrase(), QStringLiteral("Không có chữ Hán trong vùng chọn."));

    // Usage events and the lookup statistic are sent without waiting; give them a moment.
    EXPECT_TRUE(waitFor([this] {
        // The counts have to hold together in one poll. 學 was looked up once, so its row must
        // count exactly 1; addToStudy ran twice, once for a card already in the deck, so study_add
        // is only required to appear at least once.
        return serviceCount(serviceDb, "SELECT COUNT(*) FROM stats_lookup WHERE zh = '學'") == 1 &&
               serviceCount(serviceDb,
                            "SELECT COUNT(*) FROM stats_event WHERE name = 'app_open'") == 1 &&
               serviceCount(serviceDb,
                            "SELECT COUNT(*) FROM stats_event WHERE params LIKE '%reverse%'") ==
                   1 &&
               serviceCount(serviceDb,
                            "SELECT COUNT(*) FROM stats_event WHERE params LIKE '%study_add%'") >=
                   1;
    }));
    // The added card reached the service through the sync that adding starts.
    EXPECT_TRUE(waitFor([this] {
        return serviceCount(serviceDb,
                            "SELECT COUNT(*) FROM sync_card WHERE uid = 'phrase:經絡'") == 1;
    }));

    // RecordingNotifications grants authorization at once and keeps each request in order, so
    // these indexes are the order in which the requests were added.
    ASSERT_EQ(notifications.added.size(), 2u);
    EXPECT_EQ(notifications.added[0].identifier, QStringLiteral("vesko.study.daily"));
    EXPECT_TRUE(notifications.added[0].body.startsWith(QStringLiteral("15 ")));
    EXPECT_EQ(notifications.added[1].identifier, QStringLiteral("vesko.launch"));
    EXPECT_TRUE(notifications.added[1].body.contains(QStringLiteral("Alt+D")));
}

TEST_F(AppEndToEnd, QuickRepeatedPressesLeaveOnePanelAndTheClipboardAsItWas) {
    ASSERT_TRUE(owner.command(QStringLiteral("own 500 10 10"), QStringLiteral("owned")));
    const QStringList before = client.dump();
    ASSERT_TRUE(client.showField(QStringLiteral("漢字")));
    for (int i = 0; i < 50; ++i)
        keys.tap({"Alt_L", "d"});
    ASSERT_TRUE(waitFor([this] { return app->popup().card() != nullptr; }));
    // The presses follow each other without a wait for a panel. Counting as soon as the first card
    // shows would miss a second panel opened by a later press.
    settle(2s);
    int panels = 0;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && (w->flags() & Qt::Tool)) ++panels;
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(client.dump(), before);
}

// A terminal copies with Ctrl+Shift+C; Ctrl+C interrupts the program running in it. What is
// highlighted there is looked up from the highlight, and the program never sees a key.
TEST_F(AppEndToEnd, AHighlightInATerminalIsLookedUpWithoutInterruptingItsProgram) {
    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    ASSERT_FALSE(xterm.isEmpty()) << "xterm is missing (scripts/setup.sh installs it)";
    // The shell runs its trap between sleeps of 0.1 s, so an interrupt shows up in this file
    // almost at once.
    const auto marker = dir.path() / "interrupted";
    // The script writes the window id to a .part file and then renames it, so once this path
    // exists its content is complete. The octal bytes 345 255 270 are E5 AD B8, the UTF-8 form of
    // 學.
    const auto windowFile = dir.path() / "window";
    // The shell prints 學, says which window shows it, and notes every interrupt it receives.
    const QString script =
        QStringLiteral("trap 'echo interrupted >> \"%1\"' INT\n"
                       "printf '\\345\\255\\270\\n'\n"
                       "echo \"$WINDOWID\" > \"%2.part\" && mv \"%2.part\" \"%2\"\n"
                       "while :; do sleep 0.1; done\n")
            .arg(QString::fromStdString(marker.string()),
                 QString::fromStdString(windowFile.string()));
    QProcess terminal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides the other locale variables; with a UTF-8 locale the terminal reads the
    // three bytes as one character.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    terminal.setProcessEnvironment(environment);
    terminal.start(xterm, {QStringLiteral("-geometry"), QStringLiteral("20x3+0+0"),
                           QStringLiteral("-fa"), QStringLiteral("Noto Sans Mono CJK SC"),
                           QStringLiteral("-fs"), QStringLiteral("14"), QStringLiteral("-e"),
                           QStringLiteral("sh"), QStringLiteral("-c"), script});
    // A failed ASSERT returns from the test at once, so the terminal is ended by a destructor.
    // `stop` is declared after `terminal` and so runs before the QProcess is destroyed.
    struct Stop {
        QProcess& process;
        ~Stop() {
            process.kill();
            process.waitForFinished(3000);
        }
    } stop{terminal};
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(windowFile); }));
    unsigned long window = 0;
    {
        std::FILE* f = std::fopen(windowFile.c_str(), "r");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fscanf(f, "%lu", &window), 1);
        std::fclose(f);
    }
    ASSERT_NE(window, 0u);

    // A double click on the character highlights it (the terminal's cells sit inside a border
    // of 2 pixels); the terminal has the keyboard, so a posted Ctrl+C would reach the shell.
    const auto [width, height] = keys.windowSize(window);
    ASSERT_GT(width, 0);
    keys.focus(window);
    // The window is 20 columns by 3 rows, so (width - 4) / 40 is half a column and (height - 4) /
    // 6 half a row. For 204 by 64 pixels that gives x = 2 + 5 = 7 and y = 2 + 10 = 12, the middle
    // of the first cell, which 學 covers.
    keys.click(window, 2 + (width - 4) / 40, 2 + (height - 4) / 6, 2);
    // An owner of the primary selection shows that the highlight was made; pressing the hot key
    // earlier could find nothing selected.
    ASSERT_TRUE(waitFor([&] { return keys.primaryHasOwner(); }));
    ASSERT_TRUE(owner.command(QStringLiteral("own 2000 40 30"), QStringLiteral("owned")));
    const QStringList before = client.dump();

    // Pressed directly and not through lookUp, which would show a field in the client and take the
    // focus from the terminal.
    keys.tap({"Alt_L", "d"});
    ASSERT_TRUE(waitFor([this] { return app->popup().card() != nullptr; }));
    auto* vm = qobject_cast<PopupModel*>(app->popup().card()->property("model").value<QObject*>());
    ASSERT_NE(vm, nullptr);
    EXPECT_FALSE(vm->isMessage()) << vm->phrase().toStdString();
    EXPECT_EQ(vm->title(), QStringLiteral("Học"));
    settle(500ms); // long enough for a posted key to have arrived
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the shell received Ctrl+C";
    EXPECT_EQ(client.dump(), before);

    // Typed by the user, Ctrl+C does reach the shell.
    app->popup().close();
    keys.focus(window);
    keys.tap({"Control_L", "c"});
    // This is the control for the check above: the marker does appear when an interrupt arrives,
    // so its absence after the lookup means that none was sent.
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(marker); }, 3s));
}

TEST_F(AppEndToEnd, AHugeSelectionIsBoundedAndDoesNotFreeze) {
    // The characters run from U+4E00 to U+4FF3 (499 is 0x1F3) and then repeat. Each is a Chinese
    // character of one UTF-16 unit, so the selection is 100000 characters long.
    QString huge;
    for (int i = 0; i < 100000; ++i)
        huge += QChar(0x4E00 + (i % 500));
    ASSERT_TRUE(client.showField(huge));
    keys.tap({"Alt_L", "d"});
    // Waits up to 20 s, where lookUp would give up after the default 10.
    ASSERT_TRUE(waitFor([this] { return app->popup().card() != nullptr; }, 20s));
    auto* vm = qobject_cast<PopupModel*>(app->popup().card()->property("model").value<QObject*>());
    ASSERT_NE(vm, nullptr);
    EXPECT_LE(vm->charCount(), 1024);
    // Together with the upper limit this means that the selection was cut, not dropped.
    EXPECT_GT(vm->charCount(), 0);
}

TEST_F(AppEndToEnd, MenuTitlesFollowTheLanguageAndTheStudyCount) {
    QMenu* menu = app->menu();
    ASSERT_NE(menu, nullptr);
    // A fresh deck offers fifteen new cards a day and has no reviews due, hence 15.
    EXPECT_EQ(app->studyMenuItem()->text(), QStringLiteral("Học hôm nay (15)"));
    Localization::shared().setLang(AppLanguage::en);
    QStringList titles;
    // The menu is asked for again, so the check holds even if the change of language built a new
    // one. Separators have no title to compare.
    for (QAction* a : app->menu()->actions())
        if (!a->isSeparator()) titles << a->text();
    // Comparing whole lists also fixes the order and the number of entries. The three study
    // entries keep their Vietnamese titles in English.
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Look up (Alt+D)"), QStringLiteral("Học hôm nay (15)"),
                           QStringLiteral("Hồ sơ học tập"), QStringLiteral("Lộ trình học"),
                           QStringLiteral("Settings…"), QStringLiteral("Check for Updates…"),
                           QStringLiteral("About / Credits"), QStringLiteral("Quit")}));
    Localization::shared().setLang(AppLanguage::zh);
    EXPECT_EQ(app->lookupMenuItem()->text(), QStringLiteral("查詢 (Alt+D)"));
    // The language belongs to the process, not to this fixture, so it is put back.
    Localization::shared().setLang(AppLanguage::vi);
}

TEST_F(AppEndToEnd, SettingsWindowRecordsANewHotKey) {
    app->openSettings();
    SettingsWindowController& settings = app->settingsWindow();
    ASSERT_NE(settings.window(), nullptr);
    ASSERT_TRUE(waitFor([&] { return settings.window()->isExposed(); }));
    // Key presses go to the window that has the focus, and activation is a request the X server
    // answers later. Typing before the window is active would lose the keys.
    settings.window()->requestActivate();
    ASSERT_TRUE(waitFor([&] { return settings.window()->isActive(); }));
    SettingsModel* model = settings.model();

    // A key without modifier only warns; Esc cancels without a change.
    model->changeShortcut();
    keys.tap({"d"});
    ASSERT_TRUE(waitFor([&] { return model->hasWarning(); }));
    // The refused key does not end the recording, which is why Esc is still needed below.
    EXPECT_TRUE(model->recording());
    keys.tap({"Escape"});
    ASSERT_TRUE(waitFor([&] { return !model->recording(); }));
    EXPECT_EQ(app->currentCombo(), (HotkeyCombo{2, 0x800}));

    // Alt+Super+K through the window becomes the hot key: stored, grabbed and in the menu.
    model->changeShortcut();
    keys.tap({"Alt_L", "Super_L", "k"});
    // The modifier value is a sum of bits: 0x800 for Alt and 0x100 for Super give 0x900.
    ASSERT_TRUE(waitFor([&] { return app->currentCombo() == HotkeyCombo{40, 0x900}; }));
    EXPECT_EQ(app->lookupMenuItem()->text(), QStringLiteral("Tra cứu (Alt+Super+K)"));
    // Read back from storage, since currentCombo() alone would not show that the choice survives a
    // restart.
    EXPECT_EQ(HotkeyConfig::load(*platform.defaults, *platform.keys), (HotkeyCombo{40, 0x900}));
    settle(200ms);
    // X lets one client hold a given key and modifier combination, so a grab that fails here shows
    // that someone already has it.
    EXPECT_FALSE(keys.canGrabKey("k", Mod1Mask | Mod4Mask)); // held by the app
    EXPECT_TRUE(keys.canGrabKey("d", Mod1Mask));             // the old key is released
}

// The settings window in front and active, with its model.
SettingsModel* openActiveSettings(AppDelegate& app) {
    app.openSettings();
    SettingsWindowController& settings = app.settingsWindow();
    // The null test comes first because the lambda dereferences the window. A null result covers a
    // missing window as well as one that is not exposed or active in time.
    if (!settings.window() || !waitFor([&] { return settings.window()->isExposed(); }))
        return nullptr;
    settings.window()->requestActivate();
    if (!waitFor([&] { return settings.window()->isActive(); })) return nullptr;
    return settings.model();
}

TEST_F(AppEndToEnd, RecordingTakesTheHotKeyInForceAsAKeyAndGrabsItAgainHoweverItEnds) {
    SettingsModel* model = openActiveSettings(*app);
    ASSERT_NE(model, nullptr);
    ASSERT_FALSE(keys.canGrabKey("d", Mod1Mask)); // held by the app

    // While recording the combination is free, and pressing it records it.
    model->changeShortcut();
    // A held grab would take the key press away from the settings window, so it has to be released
    // before this combination can be recorded.
    EXPECT_TRUE(keys.canGrabKey("d", Mod1Mask));
    keys.tap({"Alt_L", "d"});
    ASSERT_TRUE(waitFor([&] { return !model->recording(); }));
    EXPECT_EQ(model->combo(), optionD);
    EXPECT_EQ(app->currentCombo(), optionD);
    EXPECT_FALSE(keys.canGrabKey("d", Mod1Mask));
    // Recording the hot key must not also trigger it; a lookup started by the same press would
    // have opened its card by now.
    settle(300ms);
    EXPECT_EQ(app->popup().card(), nullptr) << "a lookup ran";

    // Every other end of a recording grabs the combination in force again.
    const std::vector<std::pair<const char*, std::function<void()>>> ends{
        {"Esc", [&] { keys.tap({"Escape"}); }},
        {"cancel button", [&] { model->changeShortcut(); }},
        {"default button", [&] { model->restoreDefault(); }},
        {"window closed", [&] { app->settingsWindow().window()->close(); }},
    };
    // Each round checks that the combination is free during the recording and held again after it.
    // Closing the window comes last, because the Esc round needs it open and active.
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        model->changeShortcut();
        ASSERT_TRUE(model->recording());
        EXPECT_TRUE(keys.canGrabKey("d", Mod1Mask));
        end();
        ASSERT_TRUE(waitFor([&] { return !model->recording(); }));
        EXPECT_FALSE(keys.canGrabKey("d", Mod1Mask));
    }
    // The default button was one of the endings, and optionD is also the default, so the
    // combination is the same after every round.
    EXPECT_EQ(app->currentCombo(), optionD);
    // A failed grab only shows that the key is held; a real lookup shows that pressing it still
    // reaches the popup.
    EXPECT_NE(lookUp(QStringLiteral("學")), nullptr);
}

TEST_F(AppEndToEnd, TheCopyChordIsRefusedAndSaysWhy) {
    SettingsModel* model = openActiveSettings(*app);
    ASSERT_NE(model, nullptr);
    model->changeShortcut();
    keys.tap({"Control_L", "c"});
    ASSERT_TRUE(waitFor([&] { return model->hasWarning(); }));
    const QString why =
        QStringLiteral("Không dùng được Ctrl+C: Vesko gửi tổ hợp này để sao chép vùng chọn.");
    EXPECT_EQ(model->warning(), why);
    // Looks the line up in the QML tree by its object name, so the test covers what the user sees
    // and not just the model's text.
    auto* line = app->settingsWindow().window()->rootObject()->findChild<QQuickItem*>(
        QStringLiteral("warning"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->property("text").toString(), why);
    EXPECT_TRUE(model->recording());
    // A refused chord leaves the recording open and the combination in force unchanged.
    EXPECT_EQ(app->currentCombo(), optionD);

    keys.tap({"Escape"});
    ASSERT_TRUE(waitFor([&] { return !model->recording(); }));
    EXPECT_EQ(HotkeyConfig::load(*platform.defaults, *platform.keys), optionD);
    // Ctrl+C stays free, so other applications still receive it.
    EXPECT_TRUE(keys.canGrabKey("c", ControlMask));
    EXPECT_FALSE(keys.canGrabKey("d", Mod1Mask));
}

TEST_F(AppEndToEnd, StudyQuizAndLessonsFromTheMenu) {
    ASSERT_NE(app->studyStore(), nullptr);
    menuItem(app->menu(), QStringLiteral("Học hôm nay"))->trigger();
    StudyWindowController* study = app->studyWindow();
    ASSERT_NE(study->model(), nullptr);
    ASSERT_TRUE(waitFor([&] { return study->window()->isExposed(); }));
    study->window()->requestActivate();
    ASSERT_TRUE(waitFor([&] { return study->window()->isActive(); }));
    // Opening the window started a sync, and its end reloads the queue: let it end first.
    ASSERT_TRUE(waitFor([&] { return !StudySyncService::shared().inFlight(); }));

    // Three cards graded with the keys: reveal with Space, then a rating digit.
    for (const char* digit : {"1", "3", "4"}) {
        // A copy of the text, so it can be compared after the model has moved on to the next card.
        const QString front = study->model()->front();
        keys.tap({"space"});
        // The rating waits for the answer to be shown, and the next round waits for it to be
        // hidden again; otherwise keys could reach the wrong card.
        ASSERT_TRUE(waitFor([&] { return study->model()->revealed(); })) << digit;
        keys.tap({digit});
        ASSERT_TRUE(waitFor([&] { return !study->model()->revealed(); })) << digit;
        EXPECT_NE(study->model()->front(), front);
    }
    // The menu follows every grade: three of today's fifteen new cards are done.
    const StudySummary after = app->studyStore()->summary();
    // 15 new cards less the 3 just graded. The menu's number adds the reviews that are due, so it
    // is built from the store's summary and not fixed at 12.
    EXPECT_EQ(after.newRemaining, 12);
    EXPECT_EQ(app->studyMenuItem()->text(),
              QStringLiteral("Học hôm nay (%1)").arg(after.dueReviews + after.newRemaining));

    menuItem(app->menu(), QStringLiteral("Hồ sơ học tập"))->trigger();
    ProfileWindowController* profile = app->profileWindow();
    ASSERT_NE(profile->model(), nullptr);
    EXPECT_GT(app->studyStore()->xpTotal(), 0);
    EXPECT_TRUE(profile->model()->xpLine().contains(QString::number(app->studyStore()->xpTotal())))
        << profile->model()->xpLine().toStdString();

    // The quiz, opened from the profile, taken to its result screen.
    profile->onQuiz();
    QuizModel* quiz = app->quizWindow()->model();
    ASSERT_NE(quiz, nullptr);
    quiz->start(0);
    ASSERT_EQ(quiz->phase(), QuizModel::Phase::question);
    // The right answer is chosen each time, so the score must equal the number of questions. The
    // limit of 20 rounds keeps a quiz that never finishes from hanging the test.
    for (int i = 0; i < 20 && quiz->phase() == QuizModel::Phase::question; ++i) {
        quiz->choose(quiz->currentAnswer());
        quiz->next();
    }
    EXPECT_EQ(quiz->phase(), QuizModel::Phase::finished);
    EXPECT_EQ(quiz->score(), quiz->questionCount());

    // A lesson from the service's feed: its cards come first in the next queue once the seed
    // has been studied.
    const auto studyDb = support.path() / "KestrovLookup" / "study.sqlite";
    // Written through a second connection while the application has the same file open; queue()
    // below has to see the change. Only the seeded cards, whose source is 'freq', are touched.
    ASSERT_TRUE(execSql(studyDb, "UPDATE card SET reps = 1, due = 1000000 WHERE source = 'freq'"));
    menuItem(app->menu(), QStringLiteral("Lộ trình học"))->trigger();
    LessonsViewModel* lessons = app->lessonsWindow()->model();
    ASSERT_NE(lessons, nullptr);
    // Both parts are needed: a feed that is not loading may still have no lessons to show.
    ASSERT_TRUE(waitFor([&] { return !lessons->loading() && lessons->lessonCount() > 0; }));
    // Picks the first lesson with none of its cards in the deck, so that add() really brings in
    // new ones. -1 means that no such lesson was found.
    int pick = -1;
    for (int i = 0; i < lessons->lessonCount() && pick < 0; ++i)
        if (app->studyStore()->countInDeck([&] {
                std::vector<std::string> uids;
                for (const auto& item : lessons->lessons()[static_cast<std::size_t>(i)].items)
                    uids.push_back(item.uid);
                return uids;
            }()) == 0)
            pick = i;
    ASSERT_GE(pick, 0) << "every lesson is already in the deck";
    const auto& lesson = lessons->lessons()[static_cast<std::size_t>(pick)];
    lessons->add(pick);
    std::vector<StudyCard> next = app->studyStore()->queue();
    ASSERT_FALSE(next.empty());
    // The lesson's own order counts too: its first item has to be the first card of the queue.
    EXPECT_EQ(next.front().uid, lesson.items.front().uid);
}

class AppWithoutDictionary : public AppEndToEnd {
protected:
    void SetUp() override {
        // Set before the base SetUp, which passes it to start(). The support folder exists, but
        // nothing creates this file in it.
        dictionaryPath = QString::fromStdString((support.path() / "missing.sqlite").string());
        AppEndToEnd::SetUp();
    }
};

TEST_F(AppWithoutDictionary, AlertsThenRegistersAHotKeyThatOpensNothing) {
    // The harness records the first argument of each alert, so this compares the heading and not
    // the longer text.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.front(), QStringLiteral("Thiếu dữ liệu"));
    EXPECT_EQ(app->lookup(), nullptr);
    EXPECT_EQ(app->studyStore(), nullptr);
    EXPECT_FALSE(keys.canGrabKey("d", Mod1Mask)); // registered all the same
    ASSERT_TRUE(client.showField(QStringLiteral("學")));
    keys.tap({"Alt_L", "d"});
    // There is no condition to wait for when nothing should happen, so the test gives a lookup a
    // fixed time to show itself.
    settle(1500ms);
    EXPECT_EQ(app->popup().card(), nullptr);
}

// Saved by an earlier version, which let the copy chord become the hot key.
class AppWithTheCopyChordSaved : public AppEndToEnd {
protected:
    // Stored before the delegate is launched, so start-up is what meets the saved value: key 8
    // with 0x1000 is Ctrl+C in the application's codes. The base TearDown removes both entries
    // again.
    void SetUp() override {
        QSettings settings(QStringLiteral("Vesko"), QStringLiteral("Vesko"));
        settings.setValue(QStringLiteral("hotkey.keyCode"), 8);
        settings.setValue(QStringLiteral("hotkey.carbonModifiers"), 0x1000);
        settings.sync();
        AppEndToEnd::SetUp();
    }
};

TEST_F(AppWithTheCopyChordSaved, StartsWithOptionDAndLeavesCtrlCToOtherApplications) {
    EXPECT_EQ(app->currentCombo(), optionD);
    EXPECT_FALSE(keys.canGrabKey("d", Mod1Mask));
    EXPECT_TRUE(keys.canGrabKey("c", ControlMask));

    // Another application gets Ctrl+C and copies; no lookup starts.
    ASSERT_TRUE(client.showField(QStringLiteral("學")));
    // Taken before the key press, so a copy made earlier cannot pass for this one.
    const std::int64_t before = steadyNow();
    keys.tap({"Control_L", "c"});
    EXPECT_TRUE(client.copyTimeAfter(before, 3s).has_value());
    settle(300ms);
    EXPECT_EQ(app->popup().card(), nullptr);
}

class AppWithUnwritableData : public AppEndToEnd {
protected:
    void SetUp() override {
        // A data folder path that runs through a regular file can hold no database.
        const auto blocker = support.path() / "not-a-folder";
        std::FILE* f = std::fopen(blocker.c_str(), "w");
        if (f) std::fclose(f);
        // The path names a file, so creating a folder or a database below it fails whatever the
        // permissions are, even for root.
        supportPath = QString::fromStdString(blocker.string());
        AppEndToEnd::SetUp();
    }
};

TEST_F(AppWithUnwritableData, LooksUpWithoutStudy) {
    // Missing study data is passed over without an alert, unlike a missing dictionary.
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(app->studyStore(), nullptr);
    // Without a store there is nothing to count, so the title has no number.
    EXPECT_EQ(app->studyMenuItem()->text(), QStringLiteral("Học hôm nay"));
    auto* vm = qobject_cast<PopupModel*>(lookUp(QStringLiteral("學")));
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(vm->title(), QStringLiteral("Học"));
    menuItem(app->menu(), QStringLiteral("Học hôm nay"))->trigger(); // opens nothing, no crash
    EXPECT_EQ(app->studyWindow(), nullptr);
}

// The application on its default data folder in the test's home, where an earlier version left a
// data folder, an overrides file and a settings file open to everyone.
class AppOnItsDefaultPaths : public AppEndToEnd {
protected:
    // With a umask of 022 new files come out as 0644 and new folders as 0755. The owner-only modes
    // the test expects therefore have to come from the application and not from its surroundings.
    void SetUp() override {
        ::umask(022);
        // runWithApplication set XDG_DATA_HOME, so this lies in the temporary home.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        ASSERT_TRUE(QDir().mkpath(data + "/KestrovLookup"));
        std::FILE* overrides =
            std::fopen(QFile::encodeName(data + "/KestrovLookup/overrides.sqlite"), "w");
        ASSERT_NE(overrides, nullptr);
        std::fclose(overrides);
        settingsFile = QSettings(QStringLiteral("Vesko"), QStringLiteral("Vesko")).fileName();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsFile).path()));
        // Opening with WriteOnly empties the file, so settings left by earlier tests are gone and
        // `earlier` is the one entry at launch.
        QFile conf(settingsFile);
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nearlier=kept\n");
        conf.close();
        // Set explicitly because the home is shared: mkpath leaves an existing folder as it is,
        // and one from an earlier test may already be closed to others.
        for (const QString& p : {data + "/KestrovLookup", QFileInfo(settingsFile).path()})
            ::chmod(QFile::encodeName(p), 0755);
        for (const QString& p : {data + "/KestrovLookup/overrides.sqlite", settingsFile})
            ::chmod(QFile::encodeName(p), 0644);
        dataFolder = data + "/KestrovLookup";
        // The parent folder is passed, because the application adds KestrovLookup itself.
        supportPath = data;
        AppEndToEnd::SetUp();
    }
    // Keeps the permission bits and drops the file type, so a regular file with st_mode 0100600
    // gives 0600. A missing file gives -1, which matches no expected mode.
    static int modeOf(const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path), &st) == 0 ? static_cast<int>(st.st_mode & 07777)
                                                         : -1;
    }
    QString dataFolder;
    QString settingsFile;
};

TEST_F(AppOnItsDefaultPaths, KeepsItsDataSettingsAndTokenToItself) {
    ASSERT_NE(app->studyStore(), nullptr);
    ASSERT_TRUE(dataFolder.startsWith(QDir::homePath() + "/"));
    ASSERT_TRUE(settingsFile.startsWith(QDir::homePath() + "/"));
    EXPECT_EQ(modeOf(dataFolder), 0700);
    // SQLite keeps recent pages in the -wal file, so it needs the same protection as the database.
    // Both side files are there while the database is open, so they are checked with the
    // application still running.
    for (const char* name :
         {"overrides.sqlite", "study.sqlite", "study.sqlite-wal", "study.sqlite-shm"})
        EXPECT_EQ(modeOf(dataFolder + "/" + name), 0600) << name;
    EXPECT_EQ(modeOf(QFileInfo(settingsFile).path()), 0700);
    EXPECT_EQ(modeOf(settingsFile), 0600);
    // The settings file is still the user's, with what it held and what was written since.
    QSettings settings(settingsFile, QSettings::IniFormat);
    EXPECT_EQ(settings.value("earlier").toString(), QStringLiteral("kept"));
    EXPECT_TRUE(settings.contains(QString::fromLatin1(WebSettings::baseURLKey)));

    // The token went to the start-up sync and not into the environment of later processes.
    ASSERT_TRUE(waitFor([] { return !StudySyncService::shared().inFlight(); }));
    QProcess child;
    // The child inherits this process's environment, where start() had put the token.
    // "${VAR-unset}" without a colon prints "unset" only if the variable does not exist; one left
    // empty would print nothing and fail.
    child.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("printf %s \"${VESKO_ACCESS_TOKEN-unset}\"")});
    ASSERT_TRUE(child.waitForFinished(5000));
    EXPECT_EQ(child.readAllStandardOutput(), "unset");
}

} // namespace
} // namespace vesko
