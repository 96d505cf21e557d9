// How long the lookup panel takes to appear: from PopupController::show to the panel being
// exposed with its first frame drawn, on an Xvfb of its own, the panel prepared as the
// application prepares it once start-up is over. The stroke page loads after that and is not
// waited for. The first panel, later ones, a result of 1,024 characters (with the longest time
// the main thread went without a turn of its event loop), and the parts.

#include "ViewSupport.h"
#include "XvfbServer.h"

#include "platform/qt/QtClipboard.h"
#include "popup/PopupController.h"
#include "popup/PopupModel.h"
#include "popup/PopupQml.h"
#include "ui/Localization.h"
#include "ui/UiEngine.h"
#include "ui/WebEngineSetup.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace vesko;
using Clock = std::chrono::steady_clock;

namespace {

PhraseLookup hoc() {
    PhraseLookup r;
    r.phrase = "學";
    r.chars = {{"學", {"học"}, std::string("bắt chước")}};
    r.nghia = "1. Bắt chước, chịu nghe người ta dạy bảo mà bắt chước làm gọi là học. 2. Chỗ "
              "học. Như học đường 學堂, học hiệu 學校, tức là trường học bây giờ.";
    r.matchedSubphrase = "學";
    return r;
}

// 1,024 characters, the most a panel is given, each with readings and a gloss.
PhraseLookup longResult() {
    PhraseLookup r;
    for (int i = 0; i < 1024; ++i) {
        const QString c(QChar(0x4E00 + i * 7));
        r.phrase += c.toStdString();
        r.chars.push_back(
            {c.toStdString(), {"âm" + std::to_string(i)}, "nghĩa " + std::to_string(i)});
    }
    return r;
}

PhraseLookup soHoc() {
    PhraseLookup r;
    r.phrase = "數學";
    r.chars = {{"數", {"sác", "số", "sổ", "xúc"}, std::string("đếm")},
               {"學", {"học"}, std::string("bắt chước")}};
    return r;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Fixture {
    UiEngine engine{Localization::shared()};
    QtClipboard clipboard{QGuiApplication::clipboard()};
    PopupController popup{engine, clipboard};
    std::unique_ptr<QQmlComponent> card;

    Fixture() {
        popup.pointerPosition = [] { return QPointF(200, 200); };
        card = std::make_unique<QQmlComponent>(
            &engine,
            UiEngine::moduleFile(QStringLiteral("Popup"), QStringLiteral("PopupView.qml")));
        popup.prepare();
        turnEventLoop(3000); // the application is idle a while before anyone presses the key
    }
};

Fixture* fixture = nullptr;

// show() until the panel has drawn; the synchronous part (measuring, building, showing) is
// reported as show_call_ms, the longest stall of the main thread as stall_ms.
void showOnce(benchmark::State& state, double& showCall, double& stall,
              const PhraseLookup& result) {
    StallWatch watch;
    const auto start = Clock::now();
    fixture->popup.show(
        result, {}, [](const QString&, TMService::Completion) {}, [] {});
    const auto called = Clock::now();
    // A long card is made over several turns before it goes into the panel.
    QDeadlineTimer making(10000);
    while (fixture->popup.isMakingCard() && !making.hasExpired())
        QCoreApplication::processEvents();
    if (fixture->popup.isMakingCard() || !fixture->popup.panel() ||
        !waitForFrame(*fixture->popup.panel(), 10000))
        state.SkipWithError("the panel was not drawn");
    const auto exposed = Clock::now();
    state.SetIterationTime(seconds(exposed - start));
    showCall = std::max(showCall, seconds(called - start) * 1000);
    stall = std::max(stall, watch.longestMs());
    fixture->popup.close();
    turnEventLoop(30); // the closed card goes away
}

void report(benchmark::State& state, double showCall, double stall) {
    state.counters["show_call_ms"] = showCall;
    state.counters["stall_ms"] = stall;
}

// The first panel of the process, after the panel was prepared.
void BM_FirstShowToExposed(benchmark::State& state) {
    double showCall = 0, stall = 0;
    for (auto _ : state)
        showOnce(state, showCall, stall, hoc());
    report(state, showCall, stall);
}
BENCHMARK(BM_FirstShowToExposed)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Argument 0: the one-character lookup (its card holds the stroke-order web view); for
// comparison 1: a two-character lookup (no web view, two measuring copies); 2: a message.
void BM_ShowToExposed(benchmark::State& state) {
    const PhraseLookup results[] = {hoc(), soHoc(),
                                    PhraseLookup{"Không có chữ Hán trong vùng chọn.", {}, {}, {}}};
    const PhraseLookup& result = results[state.range(0)];
    double showCall = 0, stall = 0;
    for (auto _ : state)
        showOnce(state, showCall, stall, result);
    report(state, showCall, stall);
}
BENCHMARK(BM_ShowToExposed)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->Unit(benchmark::kMillisecond);

// A result of 1,024 characters; each run one panel, the counters the worst of the run.
void BM_LongResultToExposed(benchmark::State& state) {
    const PhraseLookup result = longResult();
    double showCall = 0, stall = 0;
    for (auto _ : state)
        showOnce(state, showCall, stall, result);
    report(state, showCall, stall);
}
BENCHMARK(BM_LongResultToExposed)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// One measuring copy of a one-character and of a 1,024-character card, made off screen.
void BM_MeasuringCopy(benchmark::State& state) {
    const PhraseLookup result = state.range(0) == 1 ? hoc() : longResult();
    for (auto _ : state) {
        PopupModel model(Localization::shared(), result, {}, false, std::nullopt);
        std::unique_ptr<QObject> item(fixture->card->createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(&model))},
             {QStringLiteral("heightLimit"), 778}}));
        benchmark::DoNotOptimize(item.get());
    }
}
BENCHMARK(BM_MeasuringCopy)->Arg(1)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8().constData(), 1);
    setenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8().constData(), 1);
    setenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8().constData(), 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    if (qEnvironmentVariableIsEmpty("VESKO_RESOURCE_DIR"))
        setenv("VESKO_RESOURCE_DIR", VESKO_BENCH_RESOURCE_DIR, 1);

    vesko::test::XvfbServer xvfb({"-screen", "0", "1920x1080x24"});
    const std::string error = xvfb.start();
    if (!error.empty()) {
        std::fprintf(stderr, "cannot start Xvfb: %s\n", error.c_str());
        return 1;
    }
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    vesko::setUpWebEngine();
    {
        QGuiApplication app(argc, argv);
        registerPopupQmlTypes();
        Fixture f;
        fixture = &f;
        benchmark::RunSpecifiedBenchmarks();
        fixture = nullptr;
    }
    benchmark::Shutdown();
    xvfb.stop();
    return 0;
}
