/*
 * Serves the stroke data JSON files to web pages under a custom URL scheme. The scheme has to be
 * registered first, early in start-up, and the handler then attached to the default profile. Each
 * request is mapped by fileFor to a file in the resource folder, or to an empty path that ends as
 * "not found".
 */
#include "ui/StrokeDataScheme.h"

#include "platform/ResourceDir.h"
#include "platform/web/WebSettings.h"
#include "ui/StrokePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

namespace vesko {

namespace {

const QUrl& bundled() {
    static const QUrl address(QString::fromLatin1(WebSettings::bundledStrokeDataAddress));
    return address;
}

// The size test refuses a bare ".json"; the separator tests keep the name to a single path
// component.
bool isPlainJsonName(const QString& name) {
    static const QString json = QStringLiteral(".json");
    return name.size() > json.size() && name.endsWith(json) && !name.startsWith(u'.') &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(u'\0'));
}

} // namespace

// Qt accepts custom schemes only before the web engine is initialised, so this must run before
// install().
void StrokeDataScheme::registerScheme() {
    QWebEngineUrlScheme scheme(bundled().scheme().toLatin1());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void StrokeDataScheme::install() {
    // The static initialiser runs once, so repeated calls add no second handler. The profile does
    // not take ownership of a handler; being its parent is what deletes it.
    static const bool installed = [] {
        QQuickWebEngineProfile* profile = QQuickWebEngineProfile::defaultProfile();
        profile->installUrlSchemeHandler(bundled().scheme().toLatin1(),
                                         new StrokeDataScheme(profile));
        return true;
    }();
    (void)installed;
}

QString StrokeDataScheme::fileFor(const QUrl& url, const QString& folder) {
    if (url.scheme() != bundled().scheme() || url.host() != bundled().host() ||
        url.port() != bundled().port() || url.hasQuery() || url.hasFragment())
        return {};
    const QString prefix = QString::fromLatin1(StrokePage::dataPath);
    // Decoded before the name is checked, so an escaped separator is seen: "a%2Fb.json" becomes
    // "a/b.json" and is refused.
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(prefix)) return {};
    const QString name = path.mid(prefix.size());
    if (!isPlainJsonName(name)) return {};

    // A symbolic link in the folder must not lead out of it.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(QDir(folder).filePath(name));
    // isFile() follows links, so the resolved file's parent is compared with the resolved folder:
    // a link to a sibling file passes, one leading elsewhere or into a subfolder does not.
    if (root.isEmpty() || !file.isFile() || file.canonicalFilePath().isEmpty() ||
        QFileInfo(file.canonicalFilePath()).path() != root)
        return {};
    return file.canonicalFilePath();
}

void StrokeDataScheme::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestMethod() != QByteArrayLiteral("GET")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString path = fileFor(job->requestUrl(),
                                 QDir(resourceDir()).filePath(QStringLiteral("hanzi-writer-data")));
    // Owned by the job: the reply is read from it after this returns.
    auto* file = new QFile(path, job);
    // A refused address and an unreadable file get the same answer.
    if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(QByteArrayLiteral("application/json"), file);
}

} // namespace vesko
