/*
 * Turns a character into the page and base address a web view loads, and remembers it so that a
 * caller can ask needsLoad() first and leave a running page alone.
 */
#include "ui/StrokeOrderCoordinator.h"

#include "platform/ResourceDir.h"
#include "platform/web/WebSettings.h"
#include "ui/StrokeDataScheme.h"
#include "ui/StrokePage.h"

#include <QFileInfo>
#include <QUrl>

namespace vesko {

bool StrokeOrderCoordinator::needsLoad(const QString& character) const {
    return !m_hasCurrent || m_current != character;
}

QVariantMap StrokeOrderCoordinator::load(const QString& character, double side) {
    m_current = character;
    m_hasCurrent = true;
    emit currentChanged();

    const QString script = resourcePath(QStringLiteral("hanzi-writer.min.js"));
    if (script.isEmpty()) {
        return {{QStringLiteral("html"), StrokePage::offline()},
                {QStringLiteral("baseUrl"), QUrl()}};
    }
    StrokeDataScheme::install();
    // The trailing slash makes the address a folder: without it the page's relative script name
    // would replace the last folder name instead of resolving inside it.
    const QUrl base = QUrl::fromLocalFile(QFileInfo(script).absolutePath() + u'/');
    const QUrl data = WebSettings::strokeDataBaseURL(WebSettings::userSettings());
    return {{QStringLiteral("html"), StrokePage::page(character, side, data)},
            {QStringLiteral("baseUrl"), base}};
}

} // namespace vesko
