// The tray menu, its actions and the study windows' callbacks.

#include "app/AppDelegate.h"

#include "app/AnalyticsService.h"
#include "app/HotkeyConfig.h"
#include "app/SettingsWindow.h"
#include "study/StudyStore.h"
#include "study/StudySyncService.h"
#include "ui/Localization.h"
#include "ui/Theme.h"
#include "windows/LessonsWindowController.h"
#include "windows/ProfileWindowController.h"
#include "windows/QuizWindowController.h"
#include "windows/StudyViewModel.h"
#include "windows/StudyWindowController.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace vesko {

namespace {

// The product mark drawn as the tray icon: a seal-red square holding a paper-coloured V.
QIcon productMarkIcon() {
    // Each size is drawn on its own, with corners and letter in proportion to the side, so the
    // tray can pick a pixmap close to what it needs.
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Palette::seal());
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, side, side), side * 0.18, side * 0.18);
        QFont f = Theme::font(QStringLiteral("Georgia-Bold"), side * 0.5);
        // Replaces the size passed to Theme::font with one in pixels, cut to a whole number: a
        // side of 32 gives 23, a side of 16 gives 11.
        f.setPixelSize(static_cast<int>(side * 0.72));
        p.setFont(f);
        p.setPen(Palette::paper());
        p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, QStringLiteral("V"));
        icon.addPixmap(pm);
    }
    return icon;
}

// The tray menu answers its own key equivalents while it is open. Qt's shortcut map only matches
// an action through a window or a menu bar that holds it, and this menu belongs to neither, so
// without this Ctrl+, and Ctrl+Q would reach nothing.
class TrayMenu final : public QMenu {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The keypad flag is removed so that a key pressed on the numeric keypad compares equal to
        // the same key in a shortcut.
        const QKeySequence pressed(
            QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
        for (QAction* action : actions()) {
            if (!action->isEnabled() || action->shortcut().isEmpty() ||
                action->shortcut().matches(pressed) != QKeySequence::ExactMatch)
                continue;
            // The menu closes before the action runs, so a window the action opens does not come
            // up under an open menu.
            hide();
            action->trigger();
            return;
        }
        // Keys that match no shortcut, such as the arrows, Enter and Escape, keep their usual menu
        // behaviour.
        QMenu::keyPressEvent(event);
    }
};

} // namespace

// The tray icon does not take ownership of its context menu, so m_menu is kept here and
// replaceMenu disposes of it.
void AppDelegate::setupStatusItem() {
    m_statusItem = std::make_unique<QSystemTrayIcon>(productMarkIcon());
    m_statusItem->setToolTip(QStringLiteral("Vesko"));
    m_menu = buildMenu();
    m_statusItem->setContextMenu(m_menu);
    // A left click opens the same menu as the right click; the tray has nothing else to show.
    // A second click soon after the first (the menu closed by a key meanwhile) comes as a
    // double click, and opens it all the same.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons are left alone; a right click already opens the context menu set
                // above.
                if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
                    return;
                // m_menu is read at the time of the click, so the handler goes on working after
                // replaceMenu has swapped it.
                if (m_menu && !m_menu->isVisible()) m_menu->popup(QCursor::pos());
            });
    m_statusItem->show();
}

// Titles are fixed when a menu is built, so a change of language shows only in a new one. The icon
// gets the new menu before the old one goes, and deletion waits for the event loop because the
// call may come from one of the old menu's own actions.
void AppDelegate::replaceMenu() {
    QMenu* old = m_menu;
    m_menu = buildMenu();
    if (m_statusItem) m_statusItem->setContextMenu(m_menu);
    if (old) old->deleteLater();
}

QString AppDelegate::lookupItemTitle() const {
    const Localization& loc = Localization::shared();
    return loc.text(QStringLiteral("Tra cứu"), QStringLiteral("查詢"), QStringLiteral("Look up")) +
           QStringLiteral(" (") +
           HotkeyConfig::displayText(m_currentCombo, *m_platform.keyboardLayout) +
           QStringLiteral(")");
}

// Adds due reviews and remaining new items: 12 and 5 give "Học hôm nay (17)". With a sum of 0, or
// without a store, the title has no number.
QString AppDelegate::studyItemTitle() const {
    const QString base = QStringLiteral("Học hôm nay");
    if (!m_studyStore) return base;
    StudySummary s = m_studyStore->summary(today());
    std::int64_t count = s.dueReviews + s.newRemaining;
    return count >= 1 ? base + QStringLiteral(" (") + QString::number(count) + QStringLiteral(")")
                      : base;
}

// Returns a menu without a parent, which the caller must dispose of. It also points
// m_lookupMenuItem and m_studyMenuItem at the new entries, so later title updates reach this menu
// and not the one before it.
QMenu* AppDelegate::buildMenu() {
    const Localization& loc = Localization::shared();
    auto* menu = new TrayMenu();
    QPointer<AppDelegate> self(this);
    // Wraps a member function as a slot that does nothing once the delegate is gone.
    auto act = [self](void (AppDelegate::*method)()) {
        return [self, method] {
            if (self) (self.data()->*method)();
        };
    };

    m_lookupMenuItem = menu->addAction(lookupItemTitle());
    // This entry only displays the current combination; being disabled, it cannot be chosen.
    m_lookupMenuItem->setEnabled(false);
    menu->addSeparator();
    m_studyMenuItem = menu->addAction(studyItemTitle());
    connect(m_studyMenuItem, &QAction::triggered, this, act(&AppDelegate::openStudy));
    connect(menu->addAction(QStringLiteral("Hồ sơ học tập")), &QAction::triggered, this,
            act(&AppDelegate::openProfile));
    connect(menu->addAction(QStringLiteral("Lộ trình học")), &QAction::triggered, this,
            act(&AppDelegate::openLessons));
    menu->addSeparator();
    QAction* settings = menu->addAction(
        loc.text(QStringLiteral("Cài đặt…"), QStringLiteral("設定…"), QStringLiteral("Settings…")));
    // Shown beside the entry, and matched by TrayMenu::keyPressEvent while the menu is open.
    settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    connect(settings, &QAction::triggered, this, act(&AppDelegate::openSettings));
    QAction* updates =
        menu->addAction(loc.text(QStringLiteral("Kiểm tra cập nhật…"), QStringLiteral("檢查更新…"),
                                 QStringLiteral("Check for Updates…")));
    connect(updates, &QAction::triggered, &m_updater.controller(),
            &UpdateController::checkForUpdates);
    connect(
        menu->addAction(loc.text(QStringLiteral("Giới thiệu / Bản quyền"),
                                 QStringLiteral("關於 / 版權"), QStringLiteral("About / Credits"))),
        &QAction::triggered, this, act(&AppDelegate::showAbout));
    QAction* quit = menu->addAction(
        loc.text(QStringLiteral("Thoát"), QStringLiteral("結束"), QStringLiteral("Quit")));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    return menu;
}

// The count is not observed, so code that changes study progress has to call this for the title to
// follow.
void AppDelegate::refreshStudyBadge() {
    if (!m_studyStore || !m_studyMenuItem) return;
    m_studyMenuItem->setText(studyItemTitle());
}

void AppDelegate::syncStudy() {
    if (!m_studyStore) return;
    // The callback holds its own share of the store, so the store outlives the delegate if the
    // sync finishes later; the delegate itself is only watched, and checked before use.
    std::shared_ptr<StudyStore> store = m_studyStore;
    QPointer<AppDelegate> self(this);
    StudySyncService::shared().sync(*store, [store, self] {
        if (!self) return;
        self->refreshStudyBadge();
        // Sync may have changed what the study window shows, so its model is loaded again along
        // with the badge.
        if (self->m_studyWindow && self->m_studyWindow->model())
            self->m_studyWindow->model()->reload();
    });
}

void AppDelegate::openSettings() {
    m_settingsWindow->show(m_currentCombo);
}

void AppDelegate::openStudy() {
    AnalyticsService::shared().feature(QStringLiteral("study"));
    if (!m_studyWindow) return;
    // The window is shown before the sync starts; the sync's callback then refreshes the badge and
    // the window's model.
    m_studyWindow->show();
    refreshStudyBadge();
    syncStudy();
}

void AppDelegate::openProfile() {
    AnalyticsService::shared().feature(QStringLiteral("study_profile"));
    if (m_profileWindow) m_profileWindow->show();
}

void AppDelegate::openLessons() {
    AnalyticsService::shared().feature(QStringLiteral("study_lessons"));
    if (m_lessonsWindow) m_lessonsWindow->show();
}

// Progress made in one window shows in two other places, the badge and the profile, and both are
// brought up to date here.
void AppDelegate::progressHandler() {
    refreshStudyBadge();
    if (m_profileWindow) m_profileWindow->reload();
}

void AppDelegate::continueStudyHandler() {
    // Goes through openStudy, so continuing also counts as a use of the feature and starts a sync.
    openStudy();
}

void AppDelegate::quizHandler() {
    if (m_quizWindow) m_quizWindow->show();
}

// Changes made in the lessons window can alter what is due, so the badge and the study window's
// model are both read again.
void AppDelegate::lessonsHandler() {
    refreshStudyBadge();
    if (m_studyWindow && m_studyWindow->model()) m_studyWindow->model()->reload();
}

void AppDelegate::applyCombo(const HotkeyCombo& combo) {
    // Stored first because lookupItemTitle below builds its text from m_currentCombo.
    m_currentCombo = combo;
    // The qualifier picks the free function; the bare name would find this member.
    vesko::applyCombo(combo, *m_platform.defaults, m_hotkey);
    if (m_lookupMenuItem) m_lookupMenuItem->setText(lookupItemTitle());
}

} // namespace vesko
