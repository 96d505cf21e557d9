// Measures, under Xvfb against the test client, the time from a hot-key press to the lookup
// panel being exposed (median of 20 presses), and the part of it that reading the selection
// takes (median of 20 reads of the same selection, outside the hot-key path).

#include "AppHarness.h"

#include "app/SelectionReader.h"
#include "platform/Platform.h"
#include "popup/PopupController.h"

#include <QElapsedTimer>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;
using namespace vesko;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

int measure() {
    e2e::AppHarness h;
    if (std::string err = h.start(e2e::AppHarness::realDictionary(), std::nullopt); !err.empty()) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    // The first panel of a process also starts the web engine; it is measured apart.
    if (!h.lookUp(QStringLiteral("學"))) return 1;
    e2e::settle(500ms);

    std::vector<double> toPanel;
    for (int i = 0; i < 20; ++i) {
        h.app->popup().close();
        if (!h.client.showField(i % 2 ? QStringLiteral("學") : QStringLiteral("數"))) return 1;
        e2e::settle(100ms);
        QElapsedTimer t;
        t.start();
        h.keys.tap({"Alt_L", "d"});
        if (!e2e::waitFor(
                [&] { return h.app->popup().panel() && h.app->popup().panel()->isExposed(); }))
            return 1;
        toPanel.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        e2e::settle(200ms);
    }

    h.app->popup().close();
    SelectionReader reader(*h.platform.primarySelection, *h.platform.clipboard, *h.platform.keys,
                           *h.platform.modifiers, *h.platform.runLoop);
    std::vector<double> reads;
    for (int i = 0; i < 20; ++i) {
        if (!h.client.showField(QStringLiteral("學"))) return 1;
        e2e::settle(100ms);
        QElapsedTimer t;
        t.start();
        SelectionResult r = reader.readSelection(0.6);
        if (!r.ok()) return 1;
        reads.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }

    std::printf("hot key press to panel exposed, one character, median of 20: %.1f ms "
                "(min %.1f, max %.1f)\n",
                median(toPanel), *std::min_element(toPanel.begin(), toPanel.end()),
                *std::max_element(toPanel.begin(), toPanel.end()));
    std::printf("selection read alone, median of 20: %.1f ms (%.0f%% of the above)\n",
                median(reads), 100.0 * median(reads) / median(toPanel));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return e2e::runWithApplication(argc, argv, measure);
}
