#pragma once
// What a program that shows stroke-order views does about Qt WebEngine before it creates its
// application object, and how the engine's own chatter is kept off a normal run's output.

#include <QString>
#include <QtGlobal>

class QMessageLogContext;

namespace vesko {

// Call before the QGuiApplication / QApplication exists. It declares the scheme of the bundled
// stroke data (StrokeDataScheme), turns Chromium's sandbox off only
// when running as root (Chromium refuses it then), keeps the engine to one page process, so
// that all stroke views (the application's own pages, nothing else) share one renderer, keeps
// Chromium's own log to fatal errors unless logging is asked for, and initialises Qt WebEngine.
// Flags already in QTWEBENGINE_CHROMIUM_FLAGS are kept.
void setUpWebEngine();

// Logging is asked for: QT_LOGGING_RULES is set. The engine then says all it has to say.
bool engineLogWanted();

// A message the web engine prints on every start: the type warnings of its QML module, the
// note that the sandbox is off and the dump of its set-up. Nothing of ours.
bool isEngineNoise(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Installs a message handler that drops the engine's noise (unless logging is asked for) and
// passes every other message on as before.
void quietEngineLog();

} // namespace vesko
