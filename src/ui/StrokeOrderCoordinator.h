#pragma once
// Companion of StrokeOrderView.qml: builds the page for a character and remembers which
// character was loaded last, so that re-rendering with the same one keeps the running page.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vesko {

class StrokeOrderCoordinator : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY currentChanged)

public:
    explicit StrokeOrderCoordinator(QObject* parent = nullptr) : QObject(parent) {}

    QString current() const { return m_current; }
    bool hasCurrent() const { return m_hasCurrent; }

    // True when `character` differs from the one loaded last (or nothing was loaded yet).
    Q_INVOKABLE bool needsLoad(const QString& character) const;

    // Records `character` as loaded and gives the page to load: {html, baseUrl}. Without
    // "hanzi-writer.min.js" among the resources it is the offline page with an empty base;
    // otherwise the stroke page with the script's folder as base.
    Q_INVOKABLE QVariantMap load(const QString& character, double side);

signals:
    void currentChanged();

private:
    QString m_current;
    bool m_hasCurrent = false;
};

} // namespace vesko
