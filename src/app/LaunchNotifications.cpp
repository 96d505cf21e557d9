// The launch notification and the daily study reminder.

#include "app/AppDelegate.h"

#include "app/HotkeyConfig.h"
#include "platform/notify/NotificationCenter.h"
#include "ui/Localization.h"

namespace vesko {

void AppDelegate::showLaunchNotification() {
    const Localization& loc = Localization::shared();
    QString title = loc.text(QStringLiteral("Vesko đang chạy"), QStringLiteral("Vesko 已啟動"),
                             QStringLiteral("Vesko is running"));
    QString body = loc.text(
        QStringLiteral("Ở khay hệ thống (biểu tượng Vesko). Bôi đen chữ Hán rồi bấm %@ để tra."),
        QStringLiteral("在系統匣（Vesko 圖示）。選取漢字後按 %@ 查詢。"),
        QStringLiteral(
            "In the system tray (the Vesko icon). Select Hán text, then press %@ to look up."));
    // The marker is replaced by hand because QString::arg fills only numbered markers such as %1.
    // The text takes the combination current at this moment, so m_currentCombo must be set before
    // the call.
    body.replace(QStringLiteral("%@"),
                 HotkeyConfig::displayText(m_currentCombo, *m_platform.keyboardLayout));

    // The callback captures the center and copies of the texts instead of this, so it does not
    // need the delegate when the answer comes; the center must still exist then.
    NotificationCenter* center = &m_notifications;
    center->requestAuthorization([center, title, body](bool granted) {
        if (!granted) return;
        center->add({QStringLiteral("vesko.launch"), title, body, std::nullopt});
    });
}

void AppDelegate::scheduleStudyReminderNotification(int hour, std::int64_t due) {
    const QString title = QStringLiteral("Vesko — Học hôm nay");
    // A count of zero or less gets a general encouragement, while 12 gives a text that starts "12
    // thẻ chờ ôn".
    const QString body = due <= 0 ? QStringLiteral("Ôn từ Hán mỗi ngày giữ nhớ lâu.")
                                  : QString::number(due) +
                                        QStringLiteral(" thẻ chờ ôn. Học vài phút giữ chuỗi nhé.");
    NotificationCenter* center = &m_notifications;
    center->requestAuthorization([center, title, body, hour](bool granted) {
        if (!granted) return;
        // The hour fills the field that the launch notification leaves empty. The count in the
        // body was fixed when the method was called, so a changed count needs a new call.
        center->add({QStringLiteral("vesko.study.daily"), title, body, hour});
    });
}

} // namespace vesko
