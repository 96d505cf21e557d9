#pragma once
// The palette and typefaces of the study windows, for QML: the eight Palette colours and the
// installed families that stand for "Georgia" (bold for "Georgia-Bold") and "Songti SC".

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vesko {

class WindowStyle : public QObject {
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
    Q_PROPERTY(QString serif READ serif CONSTANT)
    Q_PROPERTY(QString cjk READ cjk CONSTANT)

public:
    explicit WindowStyle(QObject* parent = nullptr) : QObject(parent) {}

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
};

} // namespace vesko
