#pragma once
// One Vesko per data folder. The lock file sits beside the databases, so two instances never
// grade the same deck; it is held for the life of the process. A lock left by a process that
// died (a crash, a kill) is taken over: the file names its holder's process, and the kernel
// drops the holder's file lock with the process.

#include <QLockFile>
#include <QString>

#include <optional>

namespace vesko {

class Localization;

class InstanceLock {
public:
    enum class Outcome {
        acquired,      // this process is the one instance
        heldElsewhere, // another running instance holds the folder
        unavailable,   // no lock could be made (no folder, no write access); run on without
    };

    // `folder` is the data folder that holds the databases; it is created when missing.
    explicit InstanceLock(const QString& folder);

    Outcome acquire();
    // The process id of the instance that holds the lock, when the file names one.
    std::optional<qint64> holderPid() const;

    // The one terminal line a second start prints, in the UI language.
    static QString alreadyRunningMessage(const Localization& loc, std::optional<qint64> holder);

    static constexpr const char* fileName = "vesko.lock";

private:
    QString m_folder;
    QLockFile m_lock;
};

} // namespace vesko
