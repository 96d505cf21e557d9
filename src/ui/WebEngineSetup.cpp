#include "ui/WebEngineSetup.h"

#include "ui/StrokeDataScheme.h"

#include <QByteArray>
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

void setUpWebEngine() {
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--renderer-process-limit") && !flags.contains("--single-process"))
        addFlag(flags, "--renderer-process-limit=1");
    if (!engineLogWanted() && !flags.contains("--log-level")) addFlag(flags, "--log-level=3");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);

    StrokeDataScheme::registerScheme();
    QtWebEngineQuick::initialize();
}

} // namespace vesko
