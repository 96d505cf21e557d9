// The time from posting the copy chord to having the copied text, against a real X client in
// its own process on an Xvfb of our own. The reader polls the clipboard's change counter in
// steps of at most 10 ms, so the time should stay within the client's own copy time plus 10 ms;
// the client's copy time (chord posted -> it owns the clipboard) is reported beside it.
// Then the whole read when the client holds a highlight, which is read without the chord and
// answers within a step or two of 10 ms.
#include "app/SelectionReader.h"

#include "platform/Platform.h"

#include "TestClient.h"
#include "XvfbServer.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vesko {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               SteadyClock::now().time_since_epoch())
        .count();
}

class TimedKeys final : public KeySynthesizer {
public:
    explicit TimedKeys(KeySynthesizer& inner) : m_inner(inner) {}
    bool postCopyChord() override {
        postedNs = nowNs();
        return m_inner.postCopyChord();
    }
    std::uint32_t copyChordKeyCode() override { return m_inner.copyChordKeyCode(); }
    std::int64_t postedNs = 0;

private:
    KeySynthesizer& m_inner;
};

class TimedClipboard final : public Clipboard {
public:
    explicit TimedClipboard(Clipboard& inner) : m_inner(inner) {}
    ClipboardSnapshot snapshot() override { return m_inner.snapshot(); }
    void restore(const ClipboardSnapshot& s) override { m_inner.restore(s); }
    std::uint64_t changeCount() const override { return m_inner.changeCount(); }
    std::optional<QString> text() override {
        auto text = m_inner.text();
        readNs = nowNs();
        return text;
    }
    std::int64_t readNs = 0;

private:
    Clipboard& m_inner;
};

struct Bench {
    PlatformServices platform = createNativePlatform();
    TimedKeys keys{*platform.keys};
    TimedClipboard clipboard{*platform.clipboard};
    // Nobody holds a highlight until the last benchmark, so those reads take the copy chord.
    SelectionReader reader{*platform.primarySelection, clipboard, keys, *platform.modifiers,
                           *platform.runLoop};
    test::TestClient field;
};

Bench* g_bench = nullptr;

void BM_CopyChordToTextRead(benchmark::State& state) {
    Bench& b = *g_bench;
    for (auto _ : state) {
        const SelectionResult result = b.reader.readSelection(0.6);
        const auto copied = b.field.copyTimeAfter(b.keys.postedNs, std::chrono::seconds(2));
        // Every repetition must report the same counters, so a failed one ends the run.
        if (!result.ok() || !copied) {
            state.SkipWithError("the selection was not read");
            break;
        }
        const double totalMs = double(b.clipboard.readNs - b.keys.postedNs) / 1e6;
        const double clientMs = double(*copied - b.keys.postedNs) / 1e6;
        state.SetIterationTime(totalMs / 1e3);
        state.counters["client_copy_ms"] = clientMs;
        state.counters["after_copy_ms"] = totalMs - clientMs;
    }
}
BENCHMARK(BM_CopyChordToTextRead)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_HighlightRead(benchmark::State& state) {
    Bench& b = *g_bench;
    const QString highlighted = QString::fromUtf8("學生 漢字");
    if (!b.field.command(QStringLiteral("primary ") + highlighted, QStringLiteral("owned"))) {
        state.SkipWithError("the client took no highlight");
        return;
    }
    for (auto _ : state) {
        const std::int64_t start = nowNs();
        const SelectionResult result = b.reader.readSelection(0.6);
        const std::int64_t end = nowNs();
        if (!result.ok() || result.text() != highlighted || b.keys.postedNs > start) {
            state.SkipWithError("the highlight was not read, or the chord was posted");
            break;
        }
        state.SetIterationTime(double(end - start) / 1e9);
    }
}
BENCHMARK(BM_HighlightRead)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vesko

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    vesko::test::XvfbServer server;
    const std::string error = server.start();
    if (!error.empty()) {
        std::fprintf(stderr, "cannot start Xvfb: %s\n", error.c_str());
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        auto bench = std::make_unique<vesko::Bench>();
        if (!bench->field.start() || !bench->field.showField(QString::fromUtf8("學生 漢字"))) {
            std::fprintf(stderr, "the test client did not come up\n");
            result = 1;
        } else {
            bench->reader.readSelection(0.6); // warm-up: first conversions, atoms
            vesko::g_bench = bench.get();
            benchmark::RunSpecifiedBenchmarks();
        }
        benchmark::Shutdown();
    }
    server.stop();
    return result;
}
