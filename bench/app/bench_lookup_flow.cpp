// The lookup flow from the hot key to the panel's input, over the fake platform and the real
// dictionary: what a long selection costs before anything is drawn, all its turns together. The
// panel itself is measured by bench_popup_show and bench_hotkey_to_panel.

#include "app/LookupFlow.h"
#include "app/LookupPanel.h"
#include "app/SelectionReader.h"
#include "core/DictionaryStore.h"
#include "core/LookupService.h"
#include "platform/fake/FakePlatform.h"
#include "ui/Localization.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>

namespace vesko {
namespace {

class CountingPanel final : public LookupPanel {
public:
    void show(const PhraseLookup& result, PopupController::SaveReading,
              PopupModel::TranslateHandler, std::function<void()>, std::function<bool()>) override {
        characters = result.chars.size();
        ++shown;
    }
    void showReverse(const ReverseLookup& result) override {
        characters = result.syllables.size();
        ++shown;
    }
    std::size_t characters = 0;
    int shown = 0;
};

class NoReporting final : public LookupReporting {
public:
    void feature(const QString&) override {}
    void lookupStatistic(const QString&) override {}
};

QString hanText(int length) {
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(0x4E00 + (i % 500));
    return text;
}

void runFlow(benchmark::State& state, const QString& selected) {
    // A long lookup is read over several turns of the event loop.
    static int argc = 1;
    static char name[] = "bench_lookup_flow";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    FakePlatform platform;
    SelectionReader reader(platform.primarySelection(), platform.clipboard(), platform.keys(),
                           platform.modifiers(), platform.runLoop());
    FakeUserDefaults defaults;
    Localization localization(defaults);
    CountingPanel panel;
    NoReporting reporting;
    LookupService lookup(
        std::make_shared<DictionaryStore>(std::string(VESKO_BENCH_RESOURCE_DIR "/dict.sqlite")),
        nullptr);
    LookupFlow flow(panel, reader, platform.trust(), localization, reporting, {});
    flow.setLookupService(&lookup);
    // The copy lands at once, so the reader's wait is not what is measured.
    platform.keys().onCopyChord = [&] { platform.clipboard().setText(selected); };
    for (auto _ : state) {
        const int before = panel.shown;
        flow.handleHotkey();
        while (panel.shown == before)
            QCoreApplication::processEvents();
        benchmark::DoNotOptimize(panel.characters);
    }
    state.counters["characters"] = static_cast<double>(panel.characters);
}

void BM_OneCharacter(benchmark::State& state) {
    runFlow(state, QStringLiteral("學"));
}
void BM_HugeHanSelection(benchmark::State& state) {
    runFlow(state, hanText(100000));
}
void BM_HugeSelectionHanAtTheEnd(benchmark::State& state) {
    runFlow(state, QStringLiteral("a").repeated(99999) + QStringLiteral("學"));
}
void BM_HugeSyllableSelection(benchmark::State& state) {
    runFlow(state, QStringLiteral("ma ").repeated(33334));
}

BENCHMARK(BM_OneCharacter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeHanSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeSelectionHanAtTheEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeSyllableSelection)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vesko
