/*
 * Forwards colour reads to Palette and resolves typeface names through Theme, keeping no state of
 * its own. The properties are declared CONSTANT, so QML bindings do not follow a value that
 * changes after they have read it.
 */
#include "windows/WindowStyle.h"

#include "ui/Theme.h"

namespace vesko {

QColor WindowStyle::paper() const {
    return Palette::paper();
}
QColor WindowStyle::card() const {
    return Palette::card();
}
QColor WindowStyle::ink() const {
    return Palette::ink();
}
QColor WindowStyle::muted() const {
    return Palette::muted();
}
QColor WindowStyle::line() const {
    return Palette::line();
}
QColor WindowStyle::seal() const {
    return Palette::seal();
}
QColor WindowStyle::jade() const {
    return Palette::jade();
}
QColor WindowStyle::gold() const {
    return Palette::gold();
}
QString WindowStyle::serif() const {
    return Theme::family(QStringLiteral("Georgia"));
}
QString WindowStyle::cjk() const {
    return Theme::family(QStringLiteral("Songti SC"));
}

} // namespace vesko
