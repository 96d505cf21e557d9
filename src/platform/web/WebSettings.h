#pragma once
// The addresses of the web service and of the stroke data, kept in the user's settings so that a
// build can be pointed at another host without a rebuild. The service defaults to the local
// service on its default port; the stroke data to the application's own copy of it.

#include <QSettings>
#include <QString>
#include <QUrl>

namespace vesko {

class WebSettings {
public:
    static constexpr const char* baseURLKey = "web.baseURL";
    static constexpr const char* strokeDataBaseURLKey = "web.strokeDataBaseURL";
    static constexpr const char* defaultAddress = "http://127.0.0.1:47615";
    // Where the application serves the stroke data among its resources to its stroke pages.
    static constexpr const char* bundledStrokeDataAddress = "vesko-app://local";

    // The user's own settings (organisation "Vesko", application "Vesko"), made on first use.
    static QSettings& userSettings();

    // A value that is missing, not a text or empty falls back to the default address (for the
    // stroke data, the bundled one).
    static QUrl baseURL(const QSettings& settings);
    static QUrl strokeDataBaseURL(const QSettings& settings);

    // `base` with `path` ("/api/...") appended to whatever path it already has. Invalid when the
    // base is not an absolute http or https address with a host.
    static QUrl endpoint(const QUrl& base, const QString& path);
};

} // namespace vesko
