// The installed program measured from outside, as its user meets it, on an Xvfb of its own: the
// vesko binary started with a home of its own and nothing on the command line, a separate X
// client that shows the highlighted text, XTEST for the keys. The time from the hot-key press to
// the lookup card on screen is read off the screen itself (the first pixel of the card's spine
// in the colour it is drawn in); the memory is the proportional set size of the program and
// every process it started (the web engine's), idle after start-up and after 20 lookups.
//
// Beside it, in the same run and on an Xvfb of its own, a generic Qt popup dictionary (Debian's
// goldendict, when installed) looks up the same characters from a dictionary written here, on
// its own default hot key: the same 1x1 pixel probe reads both screens, and their samples
// alternate so that both meet the same load of the machine.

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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vesko;
using Clock = std::chrono::steady_clock;

// Characters with readings and meanings, one per lookup.
const char* const kCharacters[] = {"學", "數", "人", "水", "山", "日", "月", "木", "火", "土",
                                   "金", "心", "手", "口", "目", "耳", "天", "地", "花", "雨"};
constexpr int kCharacterCount = static_cast<int>(std::size(kCharacters));

// Where the pointer rests on both screens: our panel opens 12 pixels right of and below it.
constexpr int pointerX = 300, pointerY = 300;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// One pixel of a screen, read as often as it takes: how both programs are timed.
class ScreenProbe {
public:
    std::string open(const std::string& display, int x, int y) {
        m_x = XOpenDisplay(display.c_str());
        m_px = x;
        m_py = y;
        if (!m_x) return "cannot open the display " + display;
        XWarpPointer(m_x, None, DefaultRootWindow(m_x), 0, 0, 0, 0, pointerX, pointerY);
        XSync(m_x, False);
        return {};
    }
    ~ScreenProbe() {
        if (m_x) XCloseDisplay(m_x);
    }

    std::optional<Rgb> pixel() const {
        XImage* image =
            XGetImage(m_x, DefaultRootWindow(m_x), m_px, m_py, 1, 1, AllPlanes, ZPixmap);
        if (!image) return std::nullopt;
        const unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return Rgb{static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
                   static_cast<int>(value & 0xff)};
    }
    // Polls until the pixel is (or is no longer) `colour`; turns this process's event loop
    // meanwhile, since a selection client may be reading its clipboard.
    bool waitFor(Rgb colour, bool shown, int tolerance) const {
        QElapsedTimer clock;
        clock.start();
        while (true) {
            const std::optional<Rgb> now = pixel();
            if (now && near(*now, colour, tolerance) == shown) return true;
            if (clock.elapsed() > 10000) return false;
            QCoreApplication::processEvents();
            QThread::usleep(200);
        }
    }

private:
    Display* m_x = nullptr;
    int m_px = 0, m_py = 0;
};

// Lets the event loop turn for a while (the selection client talks to this process).
void idle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

// A home of a program's own under `root`, as a fresh user account has it, on `display`;
// nothing of the benchmark's own environment reaches the program. TMPDIR too, since a program
// that runs once per user keeps its socket there.
QProcessEnvironment privateHome(const QString& root, const std::string& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"home", "config", "data", "cache", "runtime", "tmp"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + root + QStringLiteral("/runtime/no-bus"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    for (const char* variable : {"QT_QPA_PLATFORM", "QTWEBENGINE_CHROMIUM_FLAGS",
                                 "QT_LOGGING_RULES", "VESKO_ACCESS_TOKEN", "VESKO_BENCH_APP"})
        env.remove(QString::fromLatin1(variable));
    return env;
}

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// Waits until the time since `last` is at least `gap`, then sets `last` to now.
void pace(Clock::time_point& last, std::chrono::milliseconds gap) {
    while (Clock::now() - last < gap) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    last = Clock::now();
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class RealApp {
public:
    std::string start(const std::string& display) {
        if (std::string error = m_probe.open(display, pointerX + 12 + 39, pointerY + 12 + 150);
            !error.empty())
            return error;
        if (!m_client.start()) return "the selection client did not start";

        m_app.setProcessEnvironment(privateHome(m_home.path(), display));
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
        return {};
    }

    ~RealApp() { stop(m_app); }

    pid_t pid() const { return static_cast<pid_t>(m_app.processId()); }

    // Looks up the next character, pressing the key no sooner than `gap` after the last
    // press; the milliseconds from the key press (the program copies the selection itself)
    // to the card on screen, or a negative value when none came.
    double lookUp(std::chrono::milliseconds gap = {}) {
        const char* character = kCharacters[m_lookups++ % kCharacterCount];
        if (!m_client.showField(QString::fromUtf8(character))) return -1;
        idle(150);
        pace(m_lastPress, gap);
        const Clock::time_point pressed = Clock::now();
        m_keys.tap({"Alt_L", "d"});
        if (!m_probe.waitFor(kSeal, true, 7)) return -1;
        const double ms = msSince(pressed);
        idle(300); // the stroke page loads and plays a moment
        m_keys.tap({"Escape"});
        if (!m_probe.waitFor(kSeal, false, 7)) return -1;
        return ms;
    }
    int lookups() const { return m_lookups; }

private:
    // The pixel read lies inside the spine of any card, drawn in the seal colour.
    static constexpr Rgb kSeal{0x9e, 0x2b, 0x25};

    QTemporaryDir m_home;
    ScreenProbe m_probe;
    vesko::test::TestClient m_client;
    vesko::test::XTestKeyboard m_keys;
    QProcess m_app;
    int m_lookups = 0;
    Clock::time_point m_lastPress;
};

// The peer: a generic Qt popup dictionary, looking up in a StarDict dictionary written here
// whose article for each of the characters above opens with a 240x48 block in a colour of
// that character's own.
class Peer {
public:
    static constexpr const char* kProgram = "goldendict";

    // Empty once the peer is ready; else why it does not run.
    std::string start() {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(kProgram));
        if (program.isEmpty())
            return std::string(kProgram) + " is not installed (scripts/setup.sh --bench)";
        if (std::string error = m_xvfb.start(); !error.empty()) return "no Xvfb: " + error;
        const std::string& display = m_xvfb.display();
        if (std::string error = m_probe.open(display, pointerX + kBlockX, pointerY + kBlockY);
            !error.empty())
            return error;
        m_keys = std::make_unique<vesko::test::XTestKeyboard>(display);
        if (!m_keys->connected()) return "no XTEST connection to the peer's display";
        if (!m_client.start(QString::fromStdString(display)))
            return "the peer's selection client did not start";

        const QString root = m_home.path();
        const QProcessEnvironment env = privateHome(root, display);
        if (std::string error = writeDictionary(root + QStringLiteral("/dictionary"));
            !error.empty())
            return error;
        if (std::string error = writeConfig(env.value(QStringLiteral("XDG_CONFIG_HOME")) +
                                                QStringLiteral("/goldendict"),
                                            root + QStringLiteral("/dictionary"));
            !error.empty())
            return error;

        m_peer.setProcessEnvironment(env);
        // Its output goes to a file, read back only to say why it stopped.
        m_output = root + QStringLiteral("/output.txt");
        m_peer.setProcessChannelMode(QProcess::MergedChannels);
        m_peer.setStandardOutputFile(m_output);
        m_peer.start(program, {});
        if (!m_peer.waitForStarted(10000)) return "it did not start";
        // It indexes the dictionary at start-up, then idles a while as ours does.
        const QDir index(env.value(QStringLiteral("XDG_CACHE_HOME")) +
                         QStringLiteral("/goldendict/index"));
        QElapsedTimer clock;
        clock.start();
        while (index.entryList(QDir::Files).isEmpty()) {
            if (m_peer.state() == QProcess::NotRunning) return exited();
            if (clock.elapsed() > 30000) return "it indexed no dictionary in 30 s";
            idle(50);
        }
        idle(3000);
        if (m_peer.state() == QProcess::NotRunning) return exited();
        return {};
    }

    ~Peer() { stop(m_peer); } // its display goes last, after every client of it

    // Looks up the next character on the peer's own hot key, Ctrl+C twice: the first copies
    // the highlighted text, and the clock starts at the second C (the first has already
    // copied for its users); the milliseconds to the article on screen, or a negative value
    // with the reason in `error()`.
    double lookUp() {
        const int index = m_lookups++ % kCharacterCount;
        if (!m_client.showField(QString::fromUtf8(kCharacters[index]))) return fail("no field");
        idle(150);
        const std::int64_t before = Clock::now().time_since_epoch().count();
        m_keys->press("Control_L");
        m_keys->tap({"c"});
        if (!m_client.copyTimeAfter(before, std::chrono::seconds(5))) {
            m_keys->release("Control_L");
            return fail("the field did not copy");
        }
        const Clock::time_point pressed = Clock::now();
        m_keys->tap({"c"});
        m_keys->release("Control_L");
        if (!m_probe.waitFor(colourOf(index), true, 2))
            return fail("no article on screen" + state());
        const double ms = msSince(pressed);
        idle(300);
        m_keys->tap({"Escape"});
        if (!m_probe.waitFor(colourOf(index), false, 2)) return fail("the popup did not close");
        return ms;
    }
    const std::string& error() const { return m_error; }

private:
    // A pixel near the top left of the article's block, from the pointer: the popup opens at
    // the pointer, its block 17 pixels right and 139 below it.
    static constexpr int kBlockX = 17 + 4, kBlockY = 139 + 4;

    static Rgb colourOf(int index) { return {0x20 + 8 * index, 0x90, 0xf0 - 8 * index}; }
    static QString hex(Rgb c) {
        return QStringLiteral("#%1%2%3")
            .arg(c.r, 2, 16, QLatin1Char('0'))
            .arg(c.g, 2, 16, QLatin1Char('0'))
            .arg(c.b, 2, 16, QLatin1Char('0'));
    }

    // The .ifo, .idx and .dict files of a StarDict dictionary of HTML articles.
    static std::string writeDictionary(const QString& folder) {
        QDir().mkpath(folder);
        std::vector<std::pair<QByteArray, QByteArray>> articles;
        for (int i = 0; i < kCharacterCount; ++i)
            articles.emplace_back(
                QByteArray(kCharacters[i]),
                QStringLiteral("<div style=\"width:240px;height:48px;background:%1\"></div>"
                               "<p>%2</p>")
                    .arg(hex(colourOf(i)), QString::fromUtf8(kCharacters[i]))
                    .toUtf8());
        // The index is sorted as the format sorts: by bytes, for words without ASCII letters.
        std::sort(articles.begin(), articles.end());
        QByteArray idx, dict;
        for (const auto& [word, article] : articles) {
            const auto offset = static_cast<quint32>(dict.size());
            const auto size = static_cast<quint32>(article.size());
            idx += word;
            idx += '\0';
            for (quint32 value : {offset, size})
                for (int shift = 24; shift >= 0; shift -= 8)
                    idx += static_cast<char>((value >> shift) & 0xff);
            dict += article;
        }
        const QByteArray ifo = QByteArray("StarDict's dict ifo file\nversion=2.4.2\n"
                                          "bookname=bench\nwordcount=") +
                               QByteArray::number(kCharacterCount) +
                               "\nidxfilesize=" + QByteArray::number(idx.size()) +
                               "\nsametypesequence=h\n";
        for (const auto& [name, data] : {std::pair{"bench.ifo", ifo}, std::pair{"bench.idx", idx},
                                         std::pair{"bench.dict", dict}}) {
            QFile file(folder + u'/' + QString::fromLatin1(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
                return "cannot write the dictionary";
        }
        return {};
    }

    // Its settings: the dictionary's folder, its default hot key, and nothing that goes to
    // the network (it looks up in an online encyclopedia and asks for updates by default).
    static std::string writeConfig(const QString& folder, const QString& dictionary) {
        QDir().mkpath(folder);
        const QString config =
            QStringLiteral("<config>\n"
                           " <paths><path recursive=\"0\">%1</path></paths>\n"
                           " <mediawikis/>\n <websites/>\n <dictservers/>\n <programs/>\n"
                           " <preferences>\n"
                           "  <enableClipboardHotkey>1</enableClipboardHotkey>\n"
                           "  <clipboardHotkey>Ctrl+C, Ctrl+C</clipboardHotkey>\n"
                           "  <enableScanPopup>1</enableScanPopup>\n"
                           "  <startToTray>1</startToTray>\n"
                           "  <checkForNewReleases>0</checkForNewReleases>\n"
                           "  <fullTextSearch><enabled>0</enabled></fullTextSearch>\n"
                           " </preferences>\n"
                           "</config>\n")
                .arg(dictionary.toHtmlEscaped());
        QFile file(folder + QStringLiteral("/config"));
        if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
            return "cannot write its settings";
        return {};
    }

    std::string exited() {
        m_peer.waitForFinished(1000);
        QFile output(m_output);
        const QByteArray said = output.open(QIODevice::ReadOnly) ? output.read(400) : QByteArray();
        return "it exited at start-up (code " + std::to_string(m_peer.exitCode()) +
               "): " + said.simplified().toStdString();
    }
    std::string state() {
        return m_peer.state() == QProcess::NotRunning ? " (it is no longer running)" : "";
    }
    double fail(const std::string& why) {
        m_error = why;
        return -1;
    }

    vesko::test::XvfbServer m_xvfb{{"-screen", "0", "1920x1080x24"}};
    QTemporaryDir m_home;
    ScreenProbe m_probe;
    vesko::test::TestClient m_client;
    std::unique_ptr<vesko::test::XTestKeyboard> m_keys;
    QProcess m_peer;
    QString m_output;
    int m_lookups = 0;
    std::string m_error;
};

RealApp* app = nullptr;
Peer* peer = nullptr; // null when it does not run
std::string peerMissing;

// The samples of the two programs, taken in turns the first time either benchmark asks.
constexpr int kPairs = 20;
struct Samples {
    std::vector<double> ours, peer;
};
const Samples& alternatingSamples() {
    static const Samples samples = [] {
        Samples s;
        for (int i = 0; i < kPairs; ++i) {
            s.ours.push_back(app->lookUp());
            if (!peer) continue;
            const double ms = peer->lookUp();
            if (ms < 0) {
                std::fprintf(stderr, "the peer stopped after %d lookups: %s\n", i,
                             peer->error().c_str());
                peer = nullptr;
                continue;
            }
            s.peer.push_back(ms);
        }
        return s;
    }();
    return samples;
}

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

// Each run reports the next of `samples`, in the order they were taken.
void reportSample(benchmark::State& state, const std::vector<double>& samples, int& next,
                  const char* none) {
    for (auto _ : state) {
        const std::size_t i = static_cast<std::size_t>(next++);
        if (i >= samples.size() || samples[i] < 0) {
            state.SkipWithError(none);
            return;
        }
        state.SetIterationTime(samples[i] / 1000);
    }
}

// Each run one lookup of another character, taken in turns with the peer's.
void BM_RealAppHotkeyToCard(benchmark::State& state) {
    static int next = 0;
    reportSample(state, alternatingSamples().ours, next, "no card on screen");
}

void BM_PeerHotkeyToArticle(benchmark::State& state) {
    static int next = 0;
    reportSample(state, alternatingSamples().peer, next, "the peer stopped (see the log)");
}

// Without the peer one run that says why: a benchmark all of whose repetitions are skipped
// brings Google Benchmark down.
void BM_PeerNotRun(benchmark::State& state) {
    for (auto _ : state)
        state.SkipWithError(("not run: " + peerMissing).c_str());
}

// After 20 lookups (made here when the benchmarks above did not run them all).
void BM_RealAppMemoryAfter20Lookups(benchmark::State& state) {
    while (app->lookups() < 20)
        if (app->lookUp() < 0) {
            state.SkipWithError("no card on screen");
            return;
        }
    idle(2000);
    for (auto _ : state)
        memoryCounters(state);
}

// Each run one lookup, its key pressed state.range(0) ms after the last press: a program
// left alone a while may have to wake, page in or flush before it can answer.
void BM_RealAppHotkeyToCardSpaced(benchmark::State& state) {
    for (auto _ : state) {
        const double ms = app->lookUp(std::chrono::milliseconds(state.range(0)));
        if (ms < 0) {
            state.SkipWithError("no card on screen");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
}

void registerBenchmarks() {
    benchmark::RegisterBenchmark("BM_RealAppIdleMemory", BM_RealAppIdleMemory)->Iterations(1);
    benchmark::RegisterBenchmark("BM_RealAppHotkeyToCard", BM_RealAppHotkeyToCard)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(kPairs)
        ->Unit(benchmark::kMillisecond);
    if (peer)
        benchmark::RegisterBenchmark("BM_PeerHotkeyToArticle", BM_PeerHotkeyToArticle)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(kPairs)
            ->Unit(benchmark::kMillisecond);
    else
        benchmark::RegisterBenchmark("BM_PeerHotkeyToArticle", BM_PeerNotRun)->Iterations(1);
    benchmark::RegisterBenchmark("BM_RealAppMemoryAfter20Lookups", BM_RealAppMemoryAfter20Lookups)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_RealAppHotkeyToCardSpaced", BM_RealAppHotkeyToCardSpaced)
        ->Arg(700)
        ->Arg(2000)
        ->Arg(5000)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(12)
        ->Unit(benchmark::kMillisecond);
}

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
    setenv("QT_QPA_PLATFORM", "xcb", 1); // for the selection clients
    int rc = 0;
    {
        RealApp real;
        Peer other;
        if (const std::string error = real.start(xvfb.display()); !error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            rc = 1;
        } else {
            app = &real;
            peerMissing = other.start();
            if (peerMissing.empty())
                peer = &other;
            else
                std::fprintf(stderr, "the peer does not run: %s\n", peerMissing.c_str());
            registerBenchmarks();
            benchmark::RunSpecifiedBenchmarks();
            app = nullptr;
            peer = nullptr;
        }
    }
    benchmark::Shutdown();
    xvfb.stop();
    return rc;
}
