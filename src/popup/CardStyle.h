#pragma once
// The palette and typefaces of the cards, for QML. Sizes are logical pixels, the unit of the
// card layouts.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vesko {

class CardStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor paper READ paper CONSTANT)
    Q_PROPERTY(QColor card READ card CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor line READ line CONSTANT)
    Q_PROPERTY(QColor seal READ seal CONSTANT)
    Q_PROPERTY(QColor jade READ jade CONSTANT)

public:
    explicit CardStyle(QObject* parent = nullptr) : QObject(parent) {}

    QColor paper() const;
    QColor card() const;
    QColor ink() const;
    QColor muted() const;
    QColor line() const;
    QColor seal() const;
    QColor jade() const;

    // "Georgia" (upright or italic), "Georgia-Bold" and "Songti SC" at a pixel size.
    Q_INVOKABLE QFont georgia(qreal pixels, bool italic = false) const;
    Q_INVOKABLE QFont georgiaBold(qreal pixels) const;
    Q_INVOKABLE QFont songti(qreal pixels) const;
};

} // namespace vesko
