// How long the lookup panel takes to appear: from PopupController::show to the panel being
// exposed with its first frame drawn, for a one-character lookup, on an Xvfb of its own. The
// stroke page loads after that and is not waited for. The parts show where the time goes.

#include "ViewSupport.h"
#include "XvfbServer.h"

#include "platform/qt/QtClipboard.h"
#include "popup/PopupController.h"
#include "popup/PopupModel.h"
#include "popup/PopupQml.h"
#include "ui/Localization.h"
#include "ui/StrokeDataScheme.h"
#include "ui/UiEngine.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>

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
    }
};

Fixture* fixture = nullptr;

// show() until the panel has drawn; the synchronous part (measuring, building, showing) is
// reported as show_call_ms.
void showOnce(benchmark::State& state, double& showCall, const PhraseLookup& result) {
    const auto start = Clock::now();
    fixture->popup.show(
        result, {}, [](const QString&, TMService::Completion) {}, [] {});
    const auto called = Clock::now();
    if (!fixture->popup.panel() || !waitForFrame(*fixture->popup.panel(), 10000))
        state.SkipWithError("the panel was not drawn");
    const auto exposed = Clock::now();
    state.SetIterationTime(seconds(exposed - start));
    showCall += seconds(called - start) * 1000;
    fixture->popup.close();
    turnEventLoop(30); // the closed panel and its web view go away
}

// The first panel of the process also starts Qt WebEngine's browser process.
void BM_FirstShowToExposed(benchmark::State& state) {
    double showCall = 0;
    for (auto _ : state)
        showOnce(state, showCall, hoc());
    state.counters["show_call_ms"] = showCall;
}
BENCHMARK(BM_FirstShowToExposed)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Argument 0: the one-character lookup (its card holds the stroke-order web view); for
// comparison 1: a two-character lookup (no web view, two measuring copies); 2: a message.
void BM_ShowToExposed(benchmark::State& state) {
    const PhraseLookup results[] = {hoc(), soHoc(),
                                    PhraseLookup{"Không có chữ Hán trong vùng chọn.", {}, {}, {}}};
    const PhraseLookup& result = results[state.range(0)];
    double showCall = 0;
    for (auto _ : state)
        showOnce(state, showCall, result);
    state.counters["show_call_ms"] = showCall;
}
BENCHMARK(BM_ShowToExposed)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// One measuring copy: the card without a web view, made off screen.
void BM_MeasuringCopy(benchmark::State& state) {
    for (auto _ : state) {
        PopupModel model(Localization::shared(), hoc(), {}, false, std::nullopt);
        std::unique_ptr<QObject> item(fixture->card->createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(&model))}}));
        benchmark::DoNotOptimize(item.get());
    }
}
BENCHMARK(BM_MeasuringCopy)->Unit(benchmark::kMillisecond);

// The displayed card, whose stroke view makes a WebEngineView, off screen.
void BM_DisplayCard(benchmark::State& state) {
    for (auto _ : state) {
        PopupModel model(Localization::shared(), hoc(), {}, true, std::nullopt);
        std::unique_ptr<QObject> item(fixture->card->createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(&model))}}));
        benchmark::DoNotOptimize(item.get());
        item.reset();
        turnEventLoop(5);
    }
}
BENCHMARK(BM_DisplayCard)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8().constData(), 1);
    setenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8().constData(), 1);
    setenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8().constData(), 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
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

    vesko::StrokeDataScheme::registerScheme();
    QtWebEngineQuick::initialize();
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
