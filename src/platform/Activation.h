#pragma once

class QWidget;
class QWindow;

namespace vesko {

// Brings one of the application's windows to the front with the keyboard focus; a tray
// application has no window of its own in front when the user opens one from the menu.
void activateWindow(QWidget& window);
void activateWindow(QWindow& window);

// Whether `window` has the keyboard focus now, as the X server says; Qt's own idea of the active
// window lags behind a focus change for a moment. Without X, Qt's idea.
bool hasInputFocus(const QWindow& window);

} // namespace vesko
