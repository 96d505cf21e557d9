// The installed program measured from outside, as its user meets it, on an Xvfb of its own: the
// vesko binary started with a home of its own and nothing on the command line, a separate X
// client that shows the highlighted text, XTEST for the keys. The time from the hot-key press to
// the lookup card on screen is read off the screen itself (the first pixel of the card's spine
// in the colour it is drawn in); the memory is the proportional set size of the program and
// every process it started (the web engine's), idle after start-up and after 20 lookups.

#include "ProcessTree.h"
#include "TestClient.h"
#include "XTestKeyboard.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace vesko;

// Characters with readings and meanings, one per lookup.
const char* const kCharacters[] = {"學", "數", "人", "水", "山", "日", "月", "木", "火", "土",
                                   "金", "心", "手", "口", "目", "耳", "天", "地", "花", "雨"};

// Where the pointer rests, so that the panel opens 12 pixels right of and below it; the pixel
// read lies inside the seal-coloured spine of any card.
constexpr int pointerX = 300, pointerY = 300;
constexpr int probeX = pointerX + 12 + 39, probeY = pointerY + 12 + 150;

class RealApp {
public:
    std::string start(const std::string& display) {
        m_x = XOpenDisplay(display.c_str());
        if (!m_x) return "cannot open the display";
        if (!m_client.start()) return "the selection client did not start";

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = m_home.path();
        for (const char* folder : {"home", "config", "data", "cache", "runtime"})
            QDir(root).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner |
                                                                     QFileDevice::WriteOwner |
                                                                     QFileDevice::ExeOwner);
        env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + root + QStringLiteral("/runtime/no-bus"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
        // A start as its user makes it: nothing of the benchmark's own reaches the program.
        for (const char* variable : {"QT_QPA_PLATFORM", "QTWEBENGINE_CHROMIUM_FLAGS",
                                     "QT_LOGGING_RULES", "VESKO_ACCESS_TOKEN", "VESKO_BENCH_APP"})
            env.remove(QString::fromLatin1(variable));
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // VESKO_BENCH_APP names another build of the program to measure the same way.
        const QString program = qEnvironmentVariableIsEmpty("VESKO_BENCH_APP")
                                    ? QStringLiteral(VESKO_APP_EXE)
                                    : qEnvironmentVariable("VESKO_BENCH_APP");
        m_app.start(program, {});
        if (!m_app.waitForStarted(10000)) return "the program did not start";

        // Start-up is over once the web engine's page process runs (the panel is prepared
        // then; a build that starts its engine at the first lookup is given 15 s); the program
        // then idles a while, as it does before anyone presses the key.
        QElapsedTimer clock;
        clock.start();
        while (rendererCount(processTree(pid())) == 0 && clock.elapsed() < 15000)
            QThread::msleep(50);
        QThread::msleep(3000);
        XWarpPointer(m_x, None, DefaultRootWindow(m_x), 0, 0, 0, 0, pointerX, pointerY);
        XSync(m_x, False);
        return {};
    }

    ~RealApp() {
        if (m_app.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_app.processId()), SIGTERM);
            m_app.waitForFinished(10000);
        }
        if (m_x) XCloseDisplay(m_x);
    }

    pid_t pid() const { return static_cast<pid_t>(m_app.processId()); }

    // Looks up the next character; the milliseconds from the key press to the card on
    // screen, or a negative value when none came.
    double lookUp() {
        const char* character =
            kCharacters[static_cast<std::size_t>(m_lookups++) % std::size(kCharacters)];
        if (!m_client.showField(QString::fromUtf8(character))) return -1;
        QThread::msleep(150);
        QElapsedTimer t;
        t.start();
        m_keys.tap({"Alt_L", "d"});
        if (!waitForCard(true)) return -1;
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        QThread::msleep(300); // the stroke page loads and plays a moment
        m_keys.tap({"Escape"});
        if (!waitForCard(false)) return -1;
        return ms;
    }
    int lookups() const { return m_lookups; }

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
            QThread::usleep(200);
        }
        return true;
    }

    QTemporaryDir m_home;
    vesko::test::TestClient m_client;
    vesko::test::XTestKeyboard m_keys;
    Display* m_x = nullptr;
    QProcess m_app;
    int m_lookups = 0;
};

RealApp* app = nullptr;

void memoryCounters(benchmark::State& state) {
    const std::vector<ProcessInfo> tree = processTree(app->pid());
    state.counters["pss_mib"] = static_cast<double>(totalPssKiB(tree)) / 1024.0;
    state.counters["processes"] = static_cast<double>(tree.size());
    state.counters["page_processes"] = rendererCount(tree);
}

void BM_RealAppIdleMemory(benchmark::State& state) {
    for (auto _ : state)
        memoryCounters(state);
}
BENCHMARK(BM_RealAppIdleMemory)->Iterations(1);

// Each run one lookup of another character.
void BM_RealAppHotkeyToCard(benchmark::State& state) {
    for (auto _ : state) {
        const double ms = app->lookUp();
        if (ms < 0) {
            state.SkipWithError("no card on screen");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_RealAppHotkeyToCard)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->Unit(benchmark::kMillisecond);

// After 20 lookups (made here when the benchmark above did not run them all).
void BM_RealAppMemoryAfter20Lookups(benchmark::State& state) {
    while (app->lookups() < 20)
        if (app->lookUp() < 0) {
            state.SkipWithError("no card on screen");
            return;
        }
    QThread::msleep(2000);
    for (auto _ : state)
        memoryCounters(state);
}
BENCHMARK(BM_RealAppMemoryAfter20Lookups)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QCoreApplication qt(argc, argv);
    vesko::test::XvfbServer xvfb({"-screen", "0", "1920x1080x24"});
    if (const std::string error = xvfb.start(); !error.empty()) {
        std::fprintf(stderr, "cannot start Xvfb: %s\n", error.c_str());
        return 1;
    }
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1); // for the selection client
    int rc = 0;
    {
        RealApp real;
        if (const std::string error = real.start(xvfb.display()); !error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            rc = 1;
        } else {
            app = &real;
            benchmark::RunSpecifiedBenchmarks();
            app = nullptr;
        }
    }
    benchmark::Shutdown();
    xvfb.stop();
    return rc;
}
