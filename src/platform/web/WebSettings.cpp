/*
 * Turns two stored settings into addresses and joins request paths to a base address. The lookups
 * read the setting at each call and replace only a blank or non-text value by the default;
 * malformed text is not replaced. It is endpoint() that checks the base and answers an unusable
 * one with an empty QUrl.
 */
#include "platform/web/WebSettings.h"

#include "core/PrivateFiles.h"

#include <memory>

namespace vesko {

namespace {

QUrl addressSetting(const QSettings& settings, const char* key, const char* fallback) {
    const QVariant value = settings.value(QLatin1String(key));
    // A number or a list counts as missing, and so does text made of spaces alone, as it is
    // trimmed first.
    QString text = value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
    if (text.isEmpty()) text = QLatin1String(fallback);
    return QUrl(text, QUrl::StrictMode);
}

} // namespace

QSettings& WebSettings::userSettings() {
    static const std::unique_ptr<QSettings> settings = [] {
        auto made = std::make_unique<QSettings>(QStringLiteral("Vesko"), QStringLiteral("Vesko"));
        // Made private before the first write: later saves keep the file's mode.
        private_files::ensureFileInOwnFolder(made->fileName().toStdString());
        return made;
    }();
    return *settings;
}

QUrl WebSettings::baseURL(const QSettings& settings) {
    return addressSetting(settings, baseURLKey, defaultAddress);
}

QUrl WebSettings::strokeDataBaseURL(const QSettings& settings) {
    return addressSetting(settings, strokeDataBaseURLKey, bundledStrokeDataAddress);
}

QUrl WebSettings::endpoint(const QUrl& base, const QString& path) {
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || base.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    QUrl url = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString basePath = url.path();
    // With trailing slashes gone, a base path of "/x/" and "/api/study/sync" give
    // "/x/api/study/sync", without a double slash.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

} // namespace vesko
