#pragma once
// The stroke data of the hanzi-writer-data package, served to the stroke pages by the
// application itself, so that the stroke order needs no network: the package's files lie among
// the resources (folder "hanzi-writer-data"), and the page fetches them from
// WebSettings::bundledStrokeDataAddress under the same path as from a CDN (StrokePage::dataPath).
//
// Qt WebEngine must know the scheme before the application object exists: a program that shows
// stroke views calls registerScheme() before it creates its QGuiApplication / QApplication.

#include <QString>
#include <QWebEngineUrlSchemeHandler>

class QUrl;
class QWebEngineUrlRequestJob;

namespace vesko {

class StrokeDataScheme final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

public:
    // Declares the scheme to Qt WebEngine: secure, reachable only from local pages (the stroke
    // page is one), and fetchable across origins.
    static void registerScheme();
    // Serves the scheme on the profile the stroke views use; once, later calls do nothing.
    static void install();

    // The file that answers `url` from the data folder `folder`, or empty: only the bundled
    // address with the data path, followed by one plain name ending in ".json" (no separator,
    // NUL or leading dot) that names a file directly inside the folder.
    static QString fileFor(const QUrl& url, const QString& folder);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    explicit StrokeDataScheme(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}
};

} // namespace vesko
