// The application as its user starts it, on an Xvfb of this program's own: a normal start, web
// engine and all, prints nothing; asked for with QT_LOGGING_RULES, the engine's log comes back;
// no process loads a GL driver, and without the sandbox the engine runs no zygotes. And what
// the program adds to the web engine's set-up beside what its user set.

#include "ProcessTree.h"
#include "TestClient.h"
#include "XTestKeyboard.h"

#include "ui/WebEngineSetup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Where the pointer rests, so that a panel opens 12 pixels right of and below it; the pixel
// read lies inside the seal-coloured spine of any card.
constexpr int pointerX = 300, pointerY = 300;
constexpr int probeX = pointerX + 12 + 39, probeY = pointerY + 12 + 150;

// The application started as its user starts it (nothing of the test's own web engine or Qt
// settings reaches it), once its web engine has a page process (the panel's web view, made
// once the start-up is over).
class StartedApp {
public:
    explicit StartedApp(const QProcessEnvironment& extra) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* variable :
             {"QTWEBENGINE_CHROMIUM_FLAGS", "QTWEBENGINE_DISABLE_SANDBOX", "QT_QUICK_BACKEND",
              "QT_XCB_GL_INTEGRATION", "QT_LOGGING_RULES"})
            env.remove(QString::fromLatin1(variable));
        env.insert(extra);
        m_app.setProcessEnvironment(env);
        m_app.start(QStringLiteral(VESKO_APP_EXE), {});
        if (!m_app.waitForStarted(10000)) {
            m_failure = QStringLiteral("<did not start>");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        while (vesko::rendererCount(vesko::processTree(pid())) == 0 && clock.elapsed() < 30000)
            QThread::msleep(50);
        if (clock.elapsed() >= 30000) m_failure = QStringLiteral("<no page process>\n");
        QThread::msleep(1500);
    }
    ~StartedApp() { stop(); }

    // Empty once the engine runs, else what went wrong.
    const QString& failure() const { return m_failure; }
    pid_t pid() const { return static_cast<pid_t>(m_app.processId()); }

    // Shows `text` highlighted in another client, presses the hot key and waits until the card
    // is on screen, then closes it.
    bool lookUp(const QString& text) {
        if (!m_x) m_x = XOpenDisplay(nullptr);
        if (!m_x || !m_client.start() || !m_client.showField(text)) return false;
        XWarpPointer(m_x, None, DefaultRootWindow(m_x), 0, 0, 0, 0, pointerX, pointerY);
        XSync(m_x, False);
        QThread::msleep(150);
        m_keys.tap({"Alt_L", "d"});
        if (!waitForCard(true)) return false;
        QThread::msleep(1000); // the stroke page loads and plays a moment
        m_keys.tap({"Escape"});
        return waitForCard(false);
    }

    // Stops the application and gives what it printed.
    QString stop() {
        if (m_app.state() != QProcess::NotRunning) {
            ::kill(pid(), SIGTERM);
            m_app.waitForFinished(10000);
        }
        if (m_x) {
            XCloseDisplay(m_x);
            m_x = nullptr;
        }
        return m_failure +
               QString::fromLocal8Bit(m_app.readAllStandardError() + m_app.readAllStandardOutput());
    }

private:
    bool cardShown() {
        XImage* image =
            XGetImage(m_x, DefaultRootWindow(m_x), probeX, probeY, 1, 1, AllPlanes, ZPixmap);
        if (!image) return false;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        const int r = static_cast<int>((pixel >> 16) & 0xff);
        const int g = static_cast<int>((pixel >> 8) & 0xff);
        const int b = static_cast<int>(pixel & 0xff);
        // The seal colour, #9E2B25.
        return std::abs(r - 0x9e) < 8 && std::abs(g - 0x2b) < 8 && std::abs(b - 0x25) < 8;
    }
    bool waitForCard(bool shown) {
        QElapsedTimer clock;
        clock.start();
        while (cardShown() != shown) {
            if (clock.elapsed() > 10000) return false;
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        return true;
    }

    QProcess m_app;
    QString m_failure;
    Display* m_x = nullptr;
    vesko::test::TestClient m_client;
    vesko::test::XTestKeyboard m_keys;
};

QString startAndStop(const QProcessEnvironment& extra) {
    StartedApp app(extra);
    return app.stop();
}

// The GL libraries of the process `pid` has mapped, one per line.
std::string glLibrariesMapped(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    std::set<std::string> found;
    while (std::getline(maps, line)) {
        const auto slash = line.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string file = line.substr(slash + 1);
        if (file.find("_dri.so") != std::string::npos ||
            file.find("libGLX_mesa") != std::string::npos ||
            file.find("libEGL_mesa") != std::string::npos)
            found.insert(file);
    }
    std::string out;
    for (const std::string& file : found)
        out += file + "\n";
    return out;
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

// Qt Quick, X11 and the engine all draw without GL, so no GL driver (and the compiler it brings)
// is loaded anywhere, even once a card with its stroke page has been drawn.
TEST(AppStart, NoProcessLoadsAGLDriver) {
    StartedApp app({});
    ASSERT_EQ(app.failure().toStdString(), "");
    ASSERT_TRUE(app.lookUp(QStringLiteral("學")));
    const std::vector<vesko::ProcessInfo> tree = vesko::processTree(app.pid());
    ASSERT_GE(tree.size(), 2u);
    for (const vesko::ProcessInfo& process : tree)
        EXPECT_EQ(glLibrariesMapped(process.pid), "") << process.commandLine;
}

// As root the engine runs without its sandbox, and then without the zygotes that only serve
// it: the application and its one page process.
TEST(AppStart, WithoutTheSandboxTheEngineRunsItsPageProcessAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "the sandbox is on when not run as root";
    StartedApp app({});
    ASSERT_EQ(app.failure().toStdString(), "");
    ASSERT_TRUE(app.lookUp(QStringLiteral("學")));
    const std::vector<vesko::ProcessInfo> tree = vesko::processTree(app.pid());
    std::string processes;
    for (const vesko::ProcessInfo& process : tree)
        processes += process.commandLine.substr(0, 160) + "\n";
    EXPECT_EQ(tree.size(), 2u) << processes;
    EXPECT_EQ(vesko::rendererCount(tree), 1) << processes;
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
        {"default",
         "QXcbIntegration: Cannot create platform OpenGL context, neither GLX nor EGL are "
         "enabled",
         true},
        {"default", "No suitable graphics backend found\n", true},
        {"default", "No suitable graphics backend found for the panel", false},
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

TEST(EngineFlags, AddWhatTheUserLeftOpen) {
    struct Case {
        const char* name;
        QMap<QString, QString> given;
        bool root;
        const char* flags;
        bool disableSandbox;
        bool noXcbGl;
        bool softwareQuick;
    };
    const QString chromium = QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS");
    const std::vector<Case> cases{
        {"nothing set, a user's run",
         {},
         false,
         "--renderer-process-limit=1 --log-level=3 --disable-gpu",
         false,
         true,
         true},
        {"nothing set, as root: no sandbox, so no zygote",
         {},
         true,
         "--renderer-process-limit=1 --log-level=3 --no-zygote --disable-gpu",
         true,
         true,
         true},
        {"the sandbox turned off by the user",
         {{QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1")}},
         false,
         "--renderer-process-limit=1 --log-level=3 --no-zygote --disable-gpu",
         false,
         true,
         true},
        {"--no-sandbox among the user's flags",
         {{chromium, QStringLiteral("--no-sandbox")}},
         false,
         "--no-sandbox --renderer-process-limit=1 --log-level=3 --no-zygote --disable-gpu",
         false,
         true,
         true},
        {"flags of the user's that name the GPU",
         {{chromium, QStringLiteral("--ignore-gpu-blocklist --use-gl=egl")}},
         false,
         "--ignore-gpu-blocklist --use-gl=egl --renderer-process-limit=1 --log-level=3",
         false,
         true,
         true},
        {"Qt Quick's backend and X11's GL chosen by the user",
         {{QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("rhi")},
          {QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("xcb_glx")}},
         false,
         "--renderer-process-limit=1 --log-level=3 --disable-gpu",
         false,
         false,
         false},
        {"logging asked for, the user's own limit and zygote flag, as root",
         {{QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.*=true")},
          {chromium, QStringLiteral("--renderer-process-limit=3 --no-zygote")}},
         true,
         "--renderer-process-limit=3 --no-zygote --disable-gpu",
         true,
         true,
         true},
    };
    for (const Case& c : cases) {
        QProcessEnvironment given;
        for (auto it = c.given.begin(); it != c.given.end(); ++it)
            given.insert(it.key(), it.value());
        const vesko::EngineSetUp setUp = vesko::engineSetUp(given, c.root);
        EXPECT_EQ(setUp.chromiumFlags.toStdString(), c.flags) << c.name;
        EXPECT_EQ(setUp.disableSandbox, c.disableSandbox) << c.name;
        EXPECT_EQ(setUp.noXcbGl, c.noXcbGl) << c.name;
        EXPECT_EQ(setUp.softwareQuick, c.softwareQuick) << c.name;
    }
}
