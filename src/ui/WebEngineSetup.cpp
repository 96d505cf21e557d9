#include "ui/WebEngineSetup.h"

#include "ui/StrokeDataScheme.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>
#include <unistd.h>

namespace vesko {

namespace {

QtMessageHandler previousHandler = nullptr;

void filterEngineNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (isEngineNoise(type, context, message)) return;
    if (previousHandler) {
        previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void addFlag(QByteArray& flags, const QByteArray& flag) {
    if (!flags.isEmpty()) flags += ' ';
    flags += flag;
}

} // namespace

bool engineLogWanted() {
    return !qEnvironmentVariableIsEmpty("QT_LOGGING_RULES");
}

bool isEngineNoise(QtMsgType, const QMessageLogContext& context, const QString& message) {
    const QLatin1String category(context.category ? context.category : "");
    if (category == QLatin1String("qt.webenginecontext")) return true;
    if (category != QLatin1String("default")) return false;
    if (message == QLatin1String("Sandboxing disabled by user.")) return true;
    // What Qt's X11 platform and the engine say of the GL that setUpWebEngine() keeps off.
    if (message == QLatin1String("QXcbIntegration: Cannot create platform OpenGL context, "
                                 "neither GLX nor EGL are enabled") ||
        message.trimmed() == QLatin1String("No suitable graphics backend found"))
        return true;
    // Qt WebEngine 6.4 registers three of its value types with QML in a way QML warns about.
    return message.startsWith(QLatin1String("QWebEngine")) &&
           message.endsWith(QLatin1String(" is neither a QObject, nor default- and "
                                          "copy-constructible. You should not use it as a QML "
                                          "type."));
}

void quietEngineLog() {
    if (engineLogWanted()) return;
    static bool installed = false;
    if (installed) return;
    installed = true;
    previousHandler = qInstallMessageHandler(filterEngineNoise);
}

EngineSetUp engineSetUp(const QProcessEnvironment& given, bool root) {
    EngineSetUp out;
    const QString sandboxVariable = QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX");
    // Qt WebEngine turns the sandbox off when the variable is set at all, even to nothing.
    out.disableSandbox = root && !given.contains(sandboxVariable);

    QByteArray flags = given.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")).toLocal8Bit();
    const bool sandboxOff =
        root || given.contains(sandboxVariable) || flags.contains("--no-sandbox");
    if (!flags.contains("--renderer-process-limit") && !flags.contains("--single-process"))
        addFlag(flags, "--renderer-process-limit=1");
    const bool logWanted = !given.value(QStringLiteral("QT_LOGGING_RULES")).isEmpty();
    if (!logWanted && !flags.contains("--log-level")) addFlag(flags, "--log-level=3");
    // The zygotes only serve the sandbox: without it they are two processes for nothing.
    if (sandboxOff && !flags.contains("zygote") && !flags.contains("--single-process"))
        addFlag(flags, "--no-zygote");
    // The stroke pages are small and still: software drawing costs less than a GPU process and
    // a GL driver in every process. A user's flag about the GPU or GL keeps Chromium's choice.
    const QByteArray lower = flags.toLower();
    if (!lower.contains("gpu") && !lower.contains("--use-gl") && !lower.contains("--use-angle"))
        addFlag(flags, "--disable-gpu");
    out.chromiumFlags = flags;

    // Qt takes these two, when empty, for not set.
    out.noXcbGl = given.value(QStringLiteral("QT_XCB_GL_INTEGRATION")).isEmpty();
    out.softwareQuick = given.value(QStringLiteral("QT_QUICK_BACKEND")).isEmpty();
    return out;
}

void setUpWebEngine() {
    const EngineSetUp setUp = engineSetUp(QProcessEnvironment::systemEnvironment(), geteuid() == 0);
    if (setUp.disableSandbox) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", setUp.chromiumFlags);
    // Read by Qt's X11 platform when the application object is made.
    if (setUp.noXcbGl) qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (setUp.softwareQuick) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    StrokeDataScheme::registerScheme();
    QtWebEngineQuick::initialize();
}

} // namespace vesko
