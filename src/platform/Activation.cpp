#include "platform/Activation.h"

#include <QWidget>
#include <QWindow>

namespace vesko {

void activateWindow(QWidget& window) {
    if (window.isMinimized()) window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
}

void activateWindow(QWindow& window) {
    if (window.windowStates().testFlag(Qt::WindowMinimized)) window.showNormal();
    window.show();
    window.raise();
    window.requestActivate();
}

} // namespace vesko
