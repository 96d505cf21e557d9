/*
 * Sets up a frameless tool window and handles the input its card leaves to it: Esc goes to onEsc,
 * and an unclaimed left press moves the window.
 */
#include "popup/KeyablePanel.h"

#include "ui/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSurfaceFormat>

namespace vesko {

KeyablePanel::KeyablePanel(QWindow* parent) : QQuickWindow(parent) {
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QSurfaceFormat surface = format();
    // Must be set before the native window is created, or transparency has no alpha channel to
    // use.
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    setMinimumSize(QSize(320, 160));
}

void KeyablePanel::setComposited(bool composited) {
    setColor(composited ? QColor(Qt::transparent) : Palette::card());
}

void KeyablePanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (onEsc) onEsc();
        return;
    }
    QQuickWindow::keyPressEvent(event);
}

void KeyablePanel::mousePressEvent(QMouseEvent* event) {
    // The card's items get the press first; only then does isAccepted() tell whether one took it.
    QQuickWindow::mousePressEvent(event);
    if (!event->isAccepted() && event->button() == Qt::LeftButton) startSystemMove();
}

} // namespace vesko
