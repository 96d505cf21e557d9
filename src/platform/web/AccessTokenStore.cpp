/*
 * Finds the token in one of two places: a process-wide copy taken from the environment, which
 * wins, or else the keyring through asynchronous QKeychain jobs. read() first picks up a newly set
 * variable, then answers later from the event loop on either path; write() touches the keyring
 * alone, so a copy already taken still decides what read() returns.
 */
#include "platform/web/AccessTokenStore.h"

#include "platform/Logging.h"

#include <QTimer>
#include <qt6keychain/keychain.h>

#include <mutex>

namespace vesko {

namespace {

// Guards taken(); hold it for any access to that optional.
std::mutex& takenLock() {
    static std::mutex lock;
    return lock;
}

// The variable's value once it has been seen, empty included.
std::optional<QString>& taken() {
    static std::optional<QString> token;
    return token;
}

} // namespace

void AccessTokenStore::takeFromEnvironment() {
    std::lock_guard guard(takenLock());
    // An unset variable leaves an earlier copy untouched, so repeated calls do not lose the token.
    if (!qEnvironmentVariableIsSet(environmentVariable)) return;
    // Copied before the variable is removed, as the removal destroys the only other source.
    taken() = qEnvironmentVariable(environmentVariable);
    qunsetenv(environmentVariable);
}

void AccessTokenStore::read(Done done) {
    // Set again later (a test, a harness): taken in the same way.
    takeFromEnvironment();
    std::optional<QString> fromEnvironment;
    {
        // Locked only after takeFromEnvironment() has returned: the mutex is not recursive, so
        // calling it with the lock held would deadlock.
        std::lock_guard guard(takenLock());
        fromEnvironment = taken();
    }
    // Tests whether a value was taken, not whether it has text: a set but empty variable ends here
    // with no token and the keyring is not asked.
    if (fromEnvironment) {
        QTimer::singleShot(0, [done = std::move(done), token = std::move(*fromEnvironment)]() {
            if (token.isEmpty())
                qCInfo(lcWeb, "no access token: %s is set and empty", environmentVariable);
            done(token.isEmpty() ? std::nullopt : std::optional<QString>(token));
        });
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(QLatin1String(service));
    job->setKey(QLatin1String(key));
    // Never the plain-text file that the library could fall back to.
    job->setInsecureFallback(false);
    // The job deletes itself after finished, so nothing here keeps or frees the pointer.
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* j) {
        const auto* readJob = static_cast<QKeychain::ReadPasswordJob*>(j);
        // An error and an entry with empty text both end as no token; only the error is logged.
        const QString token = j->error() == QKeychain::NoError ? readJob->textData() : QString();
        if (j->error() == QKeychain::EntryNotFound)
            qCInfo(lcWeb, "no access token: the keyring holds none");
        else if (j->error() != QKeychain::NoError)
            qCWarning(lcWeb).noquote() << "the keyring cannot be read: error"
                                       << static_cast<int>(j->error()) << j->errorString();
        done(token.isEmpty() ? std::nullopt : std::optional<QString>(token));
    });
    job->start();
}

void AccessTokenStore::write(const QString& token, std::function<void(bool)> done) {
    auto* job = new QKeychain::WritePasswordJob(QLatin1String(service));
    job->setKey(QLatin1String(key));
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setTextData(token);
    // Unlike in read(), the callback may be empty; a failure is then only logged.
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* j) {
        if (j->error() != QKeychain::NoError)
            qCWarning(lcWeb).noquote() << "the keyring cannot be written: error"
                                       << static_cast<int>(j->error()) << j->errorString();
        if (done) done(j->error() == QKeychain::NoError);
    });
    job->start();
}

} // namespace vesko
