// From a hot-key press to the lookup panel being exposed, through the whole application, under
// Xvfb against the test client: the first panel after start-up (once the application has been
// idle a moment, as it is before anyone presses the key), later one-character panels, and a
// selection of 1,024 Hán characters until its card is drawn, together with the longest time the
// main thread did not get back to its event loop meanwhile. The selection read alone is
// measured apart.

#include "AppHarness.h"
#include "ViewSupport.h"

#include "app/SelectionReader.h"
#include "platform/Platform.h"
#include "popup/KeyablePanel.h"
#include "popup/PopupController.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using namespace vesko;

namespace {

e2e::AppHarness* harness = nullptr;

bool panelExposed() {
    return harness->app->popup().panel() && harness->app->popup().panel()->isExposed();
}

// A frame of the panel's window has been drawn with the card of this opening in it: a frame
// took the card in as it synchronised (when the items hold still, even with a render thread)
// and was then swapped.
class CardDrawn {
public:
    CardDrawn() {
        PopupController& popup = harness->app->popup();
        m_shown = QObject::connect(&popup, &PopupController::panelShown, [this, &popup] {
            KeyablePanel* panel = popup.panel();
            if (!panel || m_watched == panel) return;
            m_watched = panel;
            m_synced = QObject::connect(
                panel, &QQuickWindow::afterSynchronizing, panel,
                [this, &popup, panel] {
                    QQuickItem* card = popup.card();
                    if (card && card->window() == panel && card->isVisible()) m_inFrame = true;
                },
                Qt::DirectConnection);
            m_swapped = QObject::connect(
                panel, &QQuickWindow::frameSwapped, panel,
                [this] {
                    if (m_inFrame) m_drawn = true;
                },
                Qt::DirectConnection);
        });
    }
    ~CardDrawn() {
        QObject::disconnect(m_shown);
        QObject::disconnect(m_synced);
        QObject::disconnect(m_swapped);
    }
    bool operator()() const { return m_drawn; }

private:
    QMetaObject::Connection m_shown;
    QMetaObject::Connection m_synced;
    QMetaObject::Connection m_swapped;
    QPointer<KeyablePanel> m_watched;
    std::atomic<bool> m_inFrame{false};
    std::atomic<bool> m_drawn{false};
};

// Selects `text` in the client, presses the hot key and gives the time until the panel is
// exposed (or, with `untilCardDrawn`, until a frame with its card in it was drawn), or a
// negative value when that never came. `stallMs` gets the longest stall meanwhile.
double pressToPanel(const QString& text, double* stallMs = nullptr, bool untilCardDrawn = false) {
    harness->app->popup().close();
    if (!harness->client.showField(text)) return -1;
    e2e::settle(100ms);
    std::unique_ptr<StallWatch> watch;
    if (stallMs) watch = std::make_unique<StallWatch>();
    CardDrawn drawn;
    QElapsedTimer t;
    t.start();
    harness->keys.tap({"Alt_L", "d"});
    if (!e2e::waitFor(untilCardDrawn ? std::function<bool()>(std::cref(drawn))
                                     : std::function<bool()>(panelExposed),
                      20s))
        return -1;
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    if (watch) *stallMs = watch->longestMs();
    e2e::settle(200ms);
    return ms;
}

void record(benchmark::State& state, double ms) {
    if (ms < 0) {
        state.SkipWithError("the panel did not open");
        return;
    }
    state.SetIterationTime(ms / 1000);
}

void BM_FirstHotkeyToPanel(benchmark::State& state) {
    for (auto _ : state)
        record(state, pressToPanel(QStringLiteral("學")));
}
BENCHMARK(BM_FirstHotkeyToPanel)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One character, alternating between two, each run one press.
void BM_HotkeyToPanel(benchmark::State& state) {
    static int presses = 0;
    for (auto _ : state)
        record(state, pressToPanel(presses++ % 2 ? QStringLiteral("學") : QStringLiteral("數")));
}
BENCHMARK(BM_HotkeyToPanel)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->Unit(benchmark::kMillisecond);

// 1,024 different Hán characters, the most a panel is given, until their card is drawn. Each
// run takes characters no earlier run showed, so that no glyph of the card is made already.
void BM_LongSelectionToPanel(benchmark::State& state) {
    static int runs = 0;
    double longest = 0;
    for (auto _ : state) {
        QString text;
        const int first = (runs++ % 10) * 1024;
        for (int i = 0; i < 1024; ++i)
            text += QChar(0x4E00 + (first + i) * 2);
        double stall = 0;
        record(state, pressToPanel(text, &stall, true));
        longest = std::max(longest, stall);
    }
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_LongSelectionToPanel)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// The share of the press that reading the selection takes, outside the hot-key path.
void BM_SelectionRead(benchmark::State& state) {
    harness->app->popup().close();
    SelectionReader reader(*harness->platform.primarySelection, *harness->platform.clipboard,
                           *harness->platform.keys, *harness->platform.modifiers,
                           *harness->platform.runLoop);
    for (auto _ : state) {
        if (!harness->client.showField(QStringLiteral("學"))) {
            state.SkipWithError("the client did not show the field");
            return;
        }
        e2e::settle(100ms);
        QElapsedTimer t;
        t.start();
        const SelectionResult r = reader.readSelection(0.6);
        if (!r.ok()) {
            state.SkipWithError("the selection was not read");
            return;
        }
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_SelectionRead)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    return e2e::runWithApplication(argc, argv, [] {
        e2e::AppHarness h;
        if (std::string err = h.start(e2e::AppHarness::realDictionary(), std::nullopt);
            !err.empty()) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return 1;
        }
        // Start-up is over and the application idles, as it does before the first press.
        e2e::settle(3s);
        harness = &h;
        benchmark::RunSpecifiedBenchmarks();
        harness = nullptr;
        benchmark::Shutdown();
        return 0;
    });
}
