#pragma once
// The owner of everything that lives for the whole process: the hot key, the lookup panel and
// the lookup flow, the settings and study windows, the databases and the lookup service. It runs
// the start-up sequence, builds the tray menu, wires the hot key to the lookup flow and carries
// out the menu's actions.

#include "app/HotkeyCombo.h"
#include "app/HotkeyManager.h"
#include "app/SelectionReader.h"
#include "app/UpdaterService.h"
#include "platform/Platform.h"

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vesko {

class DictionaryStore;
class LessonsWindowController;
class LookupFlow;
class LookupPanel;
class LookupReporting;
class LookupService;
class NotificationCenter;
class OverrideStore;
class PopupController;
class ProfileWindowController;
class QuizWindowController;
class SettingsWindowController;
class StudyStore;
class StudyWindowController;
class TMService;
class UiEngine;

class AppDelegate : public QObject {
    Q_OBJECT

public:
    // Where start-up looks for its files and how it talks to the user; tests replace them.
    struct Environment {
        // The dictionary resource; empty when the resources hold none.
        QString dictionaryPath;
        // The per-user data folder holding "KestrovLookup"; empty when there is none.
        QString applicationSupportPath;
        // A modal warning; by default a message box.
        std::function<void(const QString& message, const QString& informative)> alert;
        // The About box; by default an information message box.
        std::function<void(const QString& message, const QString& informative)> about;
        // The study day for the menu count and reminder; by default the local day.
        std::function<std::int64_t()> today;
    };

    AppDelegate(PlatformServices& platform, NotificationCenter& notifications,
                Environment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The platform's defaults for the environment: the resource folder's dict.sqlite and the
    // user's data folder.
    static Environment defaultEnvironment();
    // The folder of the databases inside the per-user data folder; empty without one.
    static QString dataFolder(const QString& applicationSupportPath);

    void applicationDidFinishLaunching();

    // Menu actions.
    void openSettings();
    void openStudy();
    void openProfile();
    void openLessons();
    void showAbout();

    void applyCombo(const HotkeyCombo& combo);

    QMenu* buildMenu();
    void refreshStudyBadge();
    void syncStudy();

    void showLaunchNotification();
    void scheduleStudyReminderNotification(int hour, std::int64_t due);

    static QString appVersion();

    // What start-up produced, for the tray and for tests.
    QMenu* menu() const { return m_menu; }
    QAction* lookupMenuItem() const { return m_lookupMenuItem; }
    QAction* studyMenuItem() const { return m_studyMenuItem; }
    const HotkeyCombo& currentCombo() const { return m_currentCombo; }
    LookupService* lookup() const { return m_lookup.get(); }
    StudyStore* studyStore() const { return m_studyStore.get(); }
    PopupController& popup() const { return *m_popup; }
    SettingsWindowController& settingsWindow() const { return *m_settingsWindow; }
    StudyWindowController* studyWindow() const { return m_studyWindow.get(); }
    ProfileWindowController* profileWindow() const { return m_profileWindow.get(); }
    QuizWindowController* quizWindow() const { return m_quizWindow.get(); }
    LessonsWindowController* lessonsWindow() const { return m_lessonsWindow.get(); }

private:
    void setupStatusItem();
    void loadDictionary();
    void setupStudy(const DictionaryStore& dictionary, const QString& supportPath);
    void ensureAccessibility();
    void replaceMenu();
    QString lookupItemTitle() const;
    QString studyItemTitle() const;
    std::int64_t today() const;
    void progressHandler();
    void continueStudyHandler();
    void quizHandler();
    void lessonsHandler();

    PlatformServices& m_platform;
    NotificationCenter& m_notifications;
    Environment m_env;

    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    HotkeyManager m_hotkey;
    // Before every controller that makes its views in it.
    std::unique_ptr<UiEngine> m_ui;
    std::unique_ptr<PopupController> m_popup;
    std::unique_ptr<SettingsWindowController> m_settingsWindow;
    UpdaterService m_updater;
    std::shared_ptr<DictionaryStore> m_store;
    std::shared_ptr<OverrideStore> m_overrides;
    std::unique_ptr<LookupService> m_lookup;
    QPointer<QAction> m_lookupMenuItem;
    QPointer<QAction> m_studyMenuItem;
    std::shared_ptr<StudyStore> m_studyStore;
    std::unique_ptr<StudyWindowController> m_studyWindow;
    std::unique_ptr<ProfileWindowController> m_profileWindow;
    std::unique_ptr<QuizWindowController> m_quizWindow;
    std::unique_ptr<LessonsWindowController> m_lessonsWindow;
    HotkeyCombo m_currentCombo;

    SelectionReader m_selection;
    std::unique_ptr<TMService> m_tm;
    std::unique_ptr<LookupPanel> m_lookupPanel;
    std::unique_ptr<LookupReporting> m_reporting;
    std::unique_ptr<LookupFlow> m_lookupFlow;
    QMenu* m_menu = nullptr;
};

} // namespace vesko
