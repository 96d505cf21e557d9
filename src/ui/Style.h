#pragma once
// The palette and typefaces of every panel and window, for QML: the singleton `Style` of
// Vesko.Ui. Sizes are logical pixels, the unit of the QML layouts.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vesko {

class Style : public QObject {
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
    Q_PROPERTY(QColor gold READ gold CONSTANT)
    // The installed families that stand for "Georgia" (bold for "Georgia-Bold") and "Songti SC",
    // for views that set a font's family and size apart.
    Q_PROPERTY(QString serif READ serif CONSTANT)
    Q_PROPERTY(QString cjk READ cjk CONSTANT)

public:
    explicit Style(QObject* parent = nullptr) : QObject(parent) {}

    QColor paper() const;
    QColor card() const;
    QColor ink() const;
    QColor muted() const;
    QColor line() const;
    QColor seal() const;
    QColor jade() const;
    QColor gold() const;
    QString serif() const;
    QString cjk() const;

    // "Georgia" (upright or italic), "Georgia-Bold" and "Songti SC" as whole fonts at a pixel
    // size (rounded to a whole pixel).
    Q_INVOKABLE QFont georgia(qreal pixels, bool italic = false) const;
    Q_INVOKABLE QFont georgiaBold(qreal pixels) const;
    Q_INVOKABLE QFont songti(qreal pixels) const;
};

} // namespace vesko
