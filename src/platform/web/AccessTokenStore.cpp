#include "platform/web/AccessTokenStore.h"

#include <QTimer>
#include <qt6keychain/keychain.h>

namespace vesko {

void AccessTokenStore::read(Done done) {
    if (qEnvironmentVariableIsSet(environmentVariable)) {
        QString token = qEnvironmentVariable(environmentVariable);
        QTimer::singleShot(0, [done = std::move(done), token = std::move(token)]() {
            done(token.isEmpty() ? std::nullopt : std::optional<QString>(token));
        });
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(QLatin1String(service));
    job->setKey(QLatin1String(key));
    // Never the plain-text file that the library could fall back to.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* j) {
        const auto* readJob = static_cast<QKeychain::ReadPasswordJob*>(j);
        const QString token = j->error() == QKeychain::NoError ? readJob->textData() : QString();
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
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* j) {
        if (done) done(j->error() == QKeychain::NoError);
    });
    job->start();
}

} // namespace vesko
