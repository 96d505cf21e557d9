// The application as its user starts it, on an Xvfb of this program's own: a normal start, web
// engine and all, prints nothing; asked for with QT_LOGGING_RULES, the engine's log comes back.

#include "ProcessTree.h"

#include "ui/WebEngineSetup.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Starts the application, waits until its web engine has a page process (the panel's web view,
// made once the start-up is over) and a little more, stops it and gives what it printed.
QString startAndStop(const QProcessEnvironment& extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VESKO_APP_EXE), {});
    if (!app.waitForStarted(10000)) return QStringLiteral("<did not start>");

    QElapsedTimer clock;
    clock.start();
    while (vesko::rendererCount(vesko::processTree(static_cast<pid_t>(app.processId()))) == 0 &&
           clock.elapsed() < 30000)
        QThread::msleep(50);
    const bool engineUp = clock.elapsed() < 30000;
    QThread::msleep(1500);
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    app.waitForFinished(10000);
    const QString printed =
        QString::fromLocal8Bit(app.readAllStandardError() + app.readAllStandardOutput());
    return engineUp ? printed : QStringLiteral("<no page process>\n") + printed;
}

} // namespace

TEST(AppStart, ANormalStartPrintsNothing) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QString());
    EXPECT_EQ(startAndStop(env).toStdString(), "");
}

TEST(AppStart, LoggingAskedForBringsTheEngineLogBack) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.webenginecontext.info=true"));
    const QString printed = startAndStop(env);
    EXPECT_TRUE(printed.contains(QStringLiteral("qt.webenginecontext"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("is neither a QObject"))) << printed.toStdString();
}

TEST(EngineNoise, TellsTheEngineLinesFromOurOwn) {
    struct Case {
        const char* category;
        const char* message;
        bool noise;
    };
    const std::vector<Case> cases{
        {"default",
         "QWebEngineLoadingInfo is neither a QObject, nor default- and copy-constructible. You "
         "should not use it as a QML type.",
         true},
        {"default", "Sandboxing disabled by user.", true},
        {"qt.webenginecontext", "\n\nGL Type: desktop\n", true},
        {"default", "PopupController: the card does not load: qrc:/qt/qml/Vesko/Popup/x.qml",
         false},
        {"default", "StudyView.qml: qrc:/qt/qml/Vesko/Windows/StudyView.qml:12: error", false},
        {"js", "Uncaught ReferenceError: writer is not defined", false},
        {"default",
         "QMyType is neither a QObject, nor default- and copy-constructible. You should not use "
         "it as a QML type.",
         false},
    };
    for (const Case& c : cases) {
        const QMessageLogContext context(nullptr, 0, nullptr, c.category);
        EXPECT_EQ(vesko::isEngineNoise(QtWarningMsg, context, QString::fromUtf8(c.message)),
                  c.noise)
            << c.category << ": " << c.message;
    }
}
