#pragma once
// What a program that shows stroke-order views does about Qt WebEngine before it creates its
// application object, and how the engine's own chatter is kept off a normal run's output.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QMessageLogContext;
class QProcessEnvironment;

namespace vesko {

// Call before the QGuiApplication / QApplication exists. It declares the scheme of the bundled
// stroke data (StrokeDataScheme), turns Chromium's sandbox off only when running as root
// (Chromium refuses it then) and, with the sandbox off, the zygote processes that serve it;
// keeps the engine to one page process, so that all stroke views (the application's own pages,
// nothing else) share one renderer; keeps Chromium's own log to fatal errors unless logging is
// asked for; and has the engine and Qt Quick draw in software and Qt's X11 platform load no GL,
// so that no process maps a GL driver. Then it initialises Qt WebEngine.
// What the user set wins: flags already in QTWEBENGINE_CHROMIUM_FLAGS are kept (one about the
// GPU or GL keeps the GPU), and QT_QUICK_BACKEND or QT_XCB_GL_INTEGRATION, when set, choose.
void setUpWebEngine();

// What setUpWebEngine() sets, worked out from the environment the program was given and
// whether it runs as root.
struct EngineSetUp {
    QByteArray chromiumFlags;    // QTWEBENGINE_CHROMIUM_FLAGS, the user's own first
    bool disableSandbox = false; // QTWEBENGINE_DISABLE_SANDBOX=1
    bool noXcbGl = false;        // QT_XCB_GL_INTEGRATION=none
    bool softwareQuick = false;  // Qt Quick draws in software
};
EngineSetUp engineSetUp(const QProcessEnvironment& given, bool root);

// Logging is asked for: QT_LOGGING_RULES is set. The engine then says all it has to say.
bool engineLogWanted();

// A message the web engine prints on every start: the type warnings of its QML module, the
// note that the sandbox is off, the dump of its set-up, and what it and Qt's X11 platform say
// of the GL that setUpWebEngine() keeps off. Nothing of ours.
bool isEngineNoise(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Installs a message handler that drops the engine's noise (unless logging is asked for) and
// passes every other message on as before.
void quietEngineLog();

} // namespace vesko
