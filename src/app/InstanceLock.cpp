#include "app/InstanceLock.h"

#include "core/PrivateFiles.h"
#include "platform/Logging.h"
#include "ui/Localization.h"

#include <QDir>
#include <QFile>

namespace vesko {

InstanceLock::InstanceLock(const QString& folder)
    : m_folder(folder), m_lock(QDir(folder).filePath(QString::fromLatin1(fileName))) {
    // Only a holder that is gone makes the lock stale, never the lock's age: an instance may
    // run for weeks.
    m_lock.setStaleLockTime(0);
}

InstanceLock::Outcome InstanceLock::acquire() {
    // Without the lock the application still runs; only a second instance is not kept out.
    if (m_folder.isEmpty()) {
        qCWarning(lcApp, "no one-instance lock: there is no data folder");
        return Outcome::unavailable;
    }
    // The folder holds the user's study data: made the user's alone, as the stores make it.
    if (!private_files::ensureFolder(QFile::encodeName(m_folder).toStdString(), false)) {
        qCWarning(lcApp) << "no one-instance lock: the data folder cannot be made in" << m_folder;
        return Outcome::unavailable;
    }
    if (m_lock.tryLock(0)) return Outcome::acquired;
    if (m_lock.error() == QLockFile::LockFailedError) return Outcome::heldElsewhere;
    qCWarning(lcApp, "no one-instance lock: the lock file cannot be made (QLockFile error %d)",
              static_cast<int>(m_lock.error()));
    return Outcome::unavailable;
}

std::optional<qint64> InstanceLock::holderPid() const {
    qint64 pid = 0;
    QString host;
    QString app;
    if (!m_lock.getLockInfo(&pid, &host, &app) || pid <= 0) return std::nullopt;
    return pid;
}

QString InstanceLock::alreadyRunningMessage(const Localization& loc, std::optional<qint64> holder) {
    if (!holder)
        return loc.text(
            QStringLiteral("Vesko đang chạy rồi; biểu tượng ở khay hệ thống."),
            QStringLiteral("Vesko 已在執行；圖示在系統匣中。"),
            QStringLiteral("Vesko is already running; its icon is in the system tray."));
    const QString pid = QString::number(*holder);
    return loc.text(
        QStringLiteral("Vesko đang chạy rồi (tiến trình %1); biểu tượng ở khay hệ thống.").arg(pid),
        QStringLiteral("Vesko 已在執行（行程 %1）；圖示在系統匣中。").arg(pid),
        QStringLiteral("Vesko is already running (process %1); its icon is in the system tray.")
            .arg(pid));
}

} // namespace vesko
