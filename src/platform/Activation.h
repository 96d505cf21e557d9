#pragma once

class QWidget;
class QWindow;

namespace vesko {

// Brings one of the application's windows to the front with the keyboard focus; a tray
// application has no window of its own in front when the user opens one from the menu.
void activateWindow(QWidget& window);
void activateWindow(QWindow& window);

} // namespace vesko
