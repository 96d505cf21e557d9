/*
 * Wires the tray application together: the constructor builds the services and the lookup flow,
 * and applicationDidFinishLaunching then loads the data, connects the callbacks and registers the
 * hot key. Data loading runs in stages, from dictionary to reading overrides to study store, and a
 * failed stage switches off only what depends on it. The study windows exist only after their
 * store has opened. Components report back through callbacks guarded by a QPointer, and the flow
 * holds plain pointers to objects owned here.
 */
#include "app/AppDelegate.h"

#include "app/AnalyticsService.h"
#include "app/HotkeyConfig.h"
#include "app/InputAccessTexts.h"
#include "app/LookupFlow.h"
#include "app/LookupPanel.h"
#include "app/SettingsWindow.h"
#include "app/StatsService.h"
#include "core/DictionaryError.h"
#include "core/DictionaryStore.h"
#include "core/LookupService.h"
#include "core/OverrideStore.h"
#include "core/PrivateFiles.h"
#include "core/StudyScheduler.h"
#include "platform/Logging.h"
#include "platform/ResourceDir.h"
#include "platform/notify/NotificationCenter.h"
#include "popup/PopupController.h"
#include "popup/TMService.h"
#include "study/StudyStore.h"
#include "ui/Localization.h"
#include "ui/UiEngine.h"
#include "windows/LessonsWindowController.h"
#include "windows/ProfileWindowController.h"
#include "windows/QuizWindowController.h"
#include "windows/StudyWindowController.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QSystemTrayIcon>

namespace vesko {

namespace {

// Part of the path to the user's existing data: with another value the application would start on
// empty stores and leave the old ones behind.
const char* const kSupportFolder = "KestrovLookup";

// Usage events and lookup statistics go to the process's shared services.
class SharedLookupReporting final : public LookupReporting {
public:
    void feature(const QString& name) override { AnalyticsService::shared().feature(name); }
    void lookupStatistic(const QString& zh) override { StatsService::shared().record(zh); }
};

// exec() blocks the caller until the box is dismissed, while events are still handled, so an alert
// raised during launch holds back the launch steps after it.
void messageBox(QMessageBox::Icon icon, const QString& message, const QString& informative) {
    QMessageBox box;
    box.setIcon(icon);
    box.setWindowTitle(QStringLiteral("Vesko"));
    box.setText(message);
    box.setInformativeText(informative);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace

QString AppDelegate::dataFolder(const QString& applicationSupportPath) {
    // An empty base must stay empty; joined with the folder name it would become a path relative
    // to the working directory.
    if (applicationSupportPath.isEmpty()) return {};
    return QDir(applicationSupportPath).filePath(QString::fromLatin1(kSupportFolder));
}

AppDelegate::Environment AppDelegate::defaultEnvironment() {
    Environment env;
    env.dictionaryPath = resourcePath(QStringLiteral("dict.sqlite"));
    env.applicationSupportPath =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return env;
}

// The services dereferenced in this list must be present in the platform object, since none is
// checked for null. The hot key combination is loaded here but takes effect only at launch, when
// it is registered.
AppDelegate::AppDelegate(PlatformServices& platform, NotificationCenter& notifications,
                         Environment environment, QObject* parent)
    : QObject(parent), m_platform(platform), m_notifications(notifications),
      m_env(std::move(environment)), m_hotkey(*platform.hotkeys),
      m_ui(std::make_unique<UiEngine>(Localization::shared())),
      m_popup(std::make_unique<PopupController>(*m_ui, *platform.clipboard)),
      m_settingsWindow(std::make_unique<SettingsWindowController>(
          *m_ui, *platform.keyMonitor, *platform.keyboardLayout, *platform.keys)),
      m_currentCombo(HotkeyConfig::load(*platform.defaults, *platform.keys)),
      m_selection(*platform.primarySelection, *platform.clipboard, *platform.keys,
                  *platform.modifiers, *platform.runLoop),
      m_tm(std::make_unique<TMService>()),
      m_lookupPanel(std::make_unique<PopupLookupPanel>(*m_popup)),
      m_reporting(std::make_unique<SharedLookupReporting>()) {
    // The translation callback captures this plain pointer, so the TMService has to stay alive for
    // as long as the flow may call it.
    TMService* tm = m_tm.get();
    m_lookupFlow = std::make_unique<LookupFlow>(
        *m_lookupPanel, m_selection, *platform.trust, m_ui->localization(), *m_reporting,
        [tm](const QString& zh, TMService::Completion done) {
            tm->translate(zh, std::move(done));
        });
    // Hooks given by the caller are kept and only empty ones get a default, so the rest of the
    // class can call alert, about and today without checking them.
    if (!m_env.alert)
        m_env.alert = [](const QString& m, const QString& i) {
            messageBox(QMessageBox::Warning, m, i);
        };
    if (!m_env.about)
        m_env.about = [](const QString& m, const QString& i) {
            messageBox(QMessageBox::Information, m, i);
        };
    if (!m_env.today) m_env.today = [] { return DayClock().today(); };
}

// Defaulted here, where the headers of the types held by unique_ptr are included, because deleting
// those objects needs complete types.
AppDelegate::~AppDelegate() = default;

std::int64_t AppDelegate::today() const {
    return m_env.today();
}

void AppDelegate::applicationDidFinishLaunching() {
    // No main menu is installed for the text fields: Qt's fields bring undo, redo, cut, copy,
    // paste and select all with their usual keys, and a tray application has no menu bar.
    setupStatusItem();
    // Returns normally even when the data cannot be opened, so the hot key, settings and menu are
    // still set up afterwards.
    loadDictionary();
    ensureAccessibility();

    // Becomes null when the delegate is destroyed, which turns a late callback into a no-op
    // instead of a call on a dead object.
    QPointer<AppDelegate> self(this);
    m_lookupFlow->onCardAdded = [self] {
        if (!self) return;
        self->refreshStudyBadge();
        self->syncStudy();
    };
    // Set before the combination is registered, so that the first key press already finds a
    // handler.
    m_hotkey.onTrigger = [self] {
        if (self) self->m_lookupFlow->handleHotkey();
    };
    m_hotkey.registerHotkey(m_currentCombo);

    m_settingsWindow->onComboChange = [self](const HotkeyCombo& combo) {
        if (self) self->applyCombo(combo);
    };
    // While the settings window records, the hot key in force is a key like any other there.
    m_settingsWindow->onRecordingChange = [self](bool recording) {
        if (self) self->m_hotkey.setSuspended(recording);
    };
    // The localization object is shared by the process and can outlive this delegate, so the guard
    // matters here in particular.
    Localization::shared().onChange = [self] {
        if (self) self->replaceMenu();
    };

    showLaunchNotification();
    AnalyticsService::shared().appOpen();
}

// Opens the dictionary, then the overrides, then the study data. When the dictionary is missing or
// fails to open, the user is alerted and the method returns early: the flow gets no lookup service
// and setupStudy is not reached.
void AppDelegate::loadDictionary() {
    const Localization& loc = Localization::shared();
    if (m_env.dictionaryPath.isEmpty() || !QFileInfo(m_env.dictionaryPath).isFile()) {
        qCWarning(lcStore) << "no dictionary at" << m_env.dictionaryPath;
        m_env.alert(
            loc.text(QStringLiteral("Thiếu dữ liệu"), QStringLiteral("缺少資料"),
                     QStringLiteral("Missing data")),
            loc.text(QStringLiteral("Không tìm thấy dict.sqlite trong tài nguyên của ứng dụng."),
                     QStringLiteral("在程式資源中找不到 dict.sqlite。"),
                     QStringLiteral("dict.sqlite not found among the application's resources.")));
        return;
    }
    try {
        m_store = std::make_shared<DictionaryStore>(m_env.dictionaryPath.toStdString());
    } catch (const DictionaryError& error) {
        qCWarning(lcStore, "dict.sqlite: %s", error.what());
        m_env.alert(loc.text(QStringLiteral("Lỗi dữ liệu"), QStringLiteral("資料錯誤"),
                             QStringLiteral("Data error")),
                    loc.text(QStringLiteral("Không mở được dict.sqlite."),
                             QStringLiteral("無法開啟 dict.sqlite。"),
                             QStringLiteral("Could not open dict.sqlite.")));
        return;
    }

    QString support = m_env.applicationSupportPath;
    // Without a support path there is no place for user data: the lookup service gets a null
    // override store and setupStudy returns at once.
    if (!support.isEmpty()) {
        // The folder of the user's readings and study data is theirs alone.
        private_files::ensureFolder(
            QDir(support).filePath(QString::fromLatin1(kSupportFolder)).toStdString(), true);
        QString path =
            QDir(support).filePath(QStringLiteral("%1/overrides.sqlite").arg(kSupportFolder));
        try {
            m_overrides = std::make_shared<OverrideStore>(path.toStdString());
        } catch (const DictionaryError& error) {
            // Lookups go on with the dictionary's readings only.
            qCWarning(lcStore, "overrides.sqlite: %s", error.what());
            // Leaves a null pointer, which the lookup service below receives in place of a store.
            m_overrides.reset();
        }
    }
    m_lookup = std::make_unique<LookupService>(m_store, m_overrides);
    // The flow gets a plain pointer while m_lookup keeps ownership, so replacing m_lookup later
    // means setting the service here again.
    m_lookupFlow->setLookupService(m_lookup.get());
    setupStudy(*m_store, support);
}

// Each failure here returns before m_studyStore is assigned, so lookups work on without study
// features and without an alert; the cause is only logged.
void AppDelegate::setupStudy(const DictionaryStore& dictionary, const QString& supportPath) {
    if (supportPath.isEmpty()) return;
    QDir dir(supportPath);
    // mkpath also succeeds when the folder already exists.
    if (!dir.mkpath(QString::fromLatin1(kSupportFolder))) {
        qCWarning(lcApp) << "no study: the data folder cannot be made in" << supportPath;
        return;
    }
    QString path = dir.filePath(QStringLiteral("%1/study.sqlite").arg(kSupportFolder));
    // Held locally until the constructor has succeeded, so the member never refers to a store that
    // failed to open.
    std::shared_ptr<StudyStore> store;
    try {
        store = std::make_shared<StudyStore>(path.toStdString());
    } catch (const DictionaryError& error) {
        qCWarning(lcStore, "study.sqlite: %s; the study features are off", error.what());
        return;
    }
    // Seeding comes before the windows, the badge and the summary, so that they all read the
    // seeded content on a first run.
    store->seedIfEmpty(dictionary);
    m_studyStore = store;
    m_lookupFlow->setStudyStore(m_studyStore.get());

    QPointer<AppDelegate> self(this);
    m_studyWindow =
        std::make_unique<StudyWindowController>(*m_ui, *m_studyStore, *m_platform.keyMonitor);
    // Study progress and a finished quiz lead to the same handler, while the profile window's two
    // callbacks lead to studying and to the quiz.
    m_studyWindow->onProgress = [self] {
        if (self) self->progressHandler();
    };
    m_profileWindow = std::make_unique<ProfileWindowController>(*m_ui, *m_studyStore);
    m_profileWindow->onStudy = [self] {
        if (self) self->continueStudyHandler();
    };
    m_profileWindow->onQuiz = [self] {
        if (self) self->quizHandler();
    };
    m_quizWindow = std::make_unique<QuizWindowController>(*m_ui, *m_studyStore);
    m_quizWindow->onFinish = [self] {
        if (self) self->progressHandler();
    };
    m_lessonsWindow = std::make_unique<LessonsWindowController>(*m_ui, *m_studyStore);
    m_lessonsWindow->onAdded = [self] {
        if (self) self->lessonsHandler();
    };

    refreshStudyBadge();
    // The reminder's count is due reviews plus the new cards remaining for today: 12 due and 5 new
    // give 17.
    StudySummary s = m_studyStore->summary(today());
    scheduleStudyReminderNotification(20, s.dueReviews + s.newRemaining);
    syncStudy();
}

void AppDelegate::ensureAccessibility() {
    // Missing access only raises an alert; nothing is disabled here and the launch continues.
    if (m_platform.trust->isTrusted()) return;
    const Localization& loc = Localization::shared();
    m_env.alert(loc.text(inputAccessAlertTitle()), loc.text(inputAccessAlertText()));
}

QString AppDelegate::appVersion() {
    QString v = QCoreApplication::applicationVersion();
    // The placeholder keeps the version line of the about text from ending in nothing.
    return v.isEmpty() ? QStringLiteral("?") : v;
}

void AppDelegate::showAbout() {
    const Localization& loc = Localization::shared();
    QString credits = loc.text(
        QStringLiteral("Tra âm Hán-Việt + nghĩa sách Hán cổ, offline.\n\nDữ liệu: Hán Việt Tự Điển "
                       "(Kadrel, 1942) — công hữu.\nBản số hoá: Pelder/tudien — CC0.\nHiệu đính & "
                       "bổ chữ cổ văn y học: Vesko."),
        QStringLiteral("離線查詢漢越音 + 古漢文釋義。\n\n資料：Kadrel 漢越字典（1942）— "
                       "公有領域。\n數位化：Pelder/tudien — CC0。\n古醫文校訂與補字：Vesko。"),
        QStringLiteral(
            "Offline Hán-Việt readings + classical Hán meanings.\n\nData: Kadrel Hán-Việt "
            "dictionary (1942) — public domain.\nDigitization: Pelder/tudien — "
            "CC0.\nClassical-medical edits & additions: Vesko."));
    QString label = loc.text(QStringLiteral("Phiên bản đang chạy"), QStringLiteral("目前版本"),
                             QStringLiteral("Running version"));
    // The version follows the credits after a blank line; in English, version 2.1 gives "Running
    // version: 2.1".
    m_env.about(QStringLiteral("Vesko (Vesko)"),
                credits + QStringLiteral("\n\n") + label + QStringLiteral(": ") + appVersion());
}

} // namespace vesko
