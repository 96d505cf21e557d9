/*
 * Gets the selected text in up to two stages: it asks for the highlight first, and posts a copy
 * chord and watches the clipboard's change count only when that stage gives no result at all. A
 * failure in the first stage is final, so an owner that stays silent leads to no key press. The
 * waits poll in short turns of the run loop, so other events are handled meanwhile, and m_reading
 * turns away a read started from one of them.
 */
#include "app/SelectionReader.h"

#include "platform/Clipboard.h"
#include "platform/KeySynthesizer.h"
#include "platform/Logging.h"
#include "platform/ModifierState.h"
#include "platform/PrimarySelection.h"
#include "platform/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vesko {
namespace {

using namespace std::chrono_literals;

constexpr auto modifierWait = 400ms;
constexpr auto step = 10ms;

// Whole steps of the loop, never past the deadline.
std::chrono::milliseconds stepUntil(RunLoop::Clock::time_point deadline, const RunLoop& loop) {
    // Rounding up keeps a remainder below one millisecond from becoming a wait of zero: 0.3 ms
    // left gives 1 ms, 4.2 ms gives 5 ms, 250 ms gives 10 ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - loop.now());
    return std::clamp(left, 1ms, std::chrono::milliseconds(step));
}

long long millis(std::chrono::steady_clock::duration d) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

} // namespace

SelectionReader::SelectionReader(PrimarySelection& primary, Clipboard& clipboard,
                                 KeySynthesizer& keys, ModifierState& modifiers, RunLoop& runLoop)
    : m_primary(primary), m_clipboard(clipboard), m_keys(keys), m_modifiers(modifiers),
      m_runLoop(runLoop) {}

SelectionResult SelectionReader::readSelection(double timeout) {
    if (m_reading) {
        qCInfo(lcSelection, "a read is running already: this one gives nothing");
        return SelectionResult::failure(SelectionError::timedOut);
    }
    m_reading = true;
    // Clears the flag on every way out, exceptions included; a flag left set would refuse all
    // later reads.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_reading};
    // NaN and infinity count as 0, -2 becomes 0 and 5000 becomes 3600, which also keeps the cast
    // to clock ticks within range.
    const double seconds = std::isfinite(timeout) ? std::clamp(timeout, 0.0, 3600.0) : 0.0;
    const auto limit = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
    if (std::optional<SelectionResult> highlighted = readHighlight(limit)) return *highlighted;
    return copyAndRead(limit);
}

std::optional<SelectionResult> SelectionReader::readHighlight(Duration timeout) {
    // An empty optional sends the caller on to the copy, while a failure result ends the whole
    // read.
    if (!m_primary.request()) return std::nullopt;
    const auto deadline = m_runLoop.now() + timeout;
    while (true) {
        // Polling comes before the deadline test, so even a timeout of 0 looks for an answer once.
        switch (m_primary.poll()) {
        case PrimarySelection::Answer::text:
            // An empty highlight is no answer; the window in front may still copy something.
            if (m_primary.text().isEmpty()) return std::nullopt;
            return SelectionResult::success(m_primary.text());
        case PrimarySelection::Answer::noText:
            return std::nullopt;
        case PrimarySelection::Answer::pending:
            break;
        }
        // An owner that does not answer is not bypassed with the copy chord: in a terminal that
        // chord would interrupt the program running there.
        if (m_runLoop.now() >= deadline) {
            m_primary.cancel();
            qCWarning(lcSelection, "the highlight's owner did not answer within %lld ms",
                      millis(timeout));
            return SelectionResult::failure(SelectionError::timedOut);
        }
        m_runLoop.runFor(stepUntil(deadline, m_runLoop));
    }
}

SelectionResult SelectionReader::copyAndRead(Duration timeout) {
    // Both are taken before the chord: the snapshot is what goes back, the count is what a copy is
    // recognised by.
    const ClipboardSnapshot saved = m_clipboard.snapshot();
    const std::uint64_t before = m_clipboard.changeCount();

    // A copy chord combined with a hot-key modifier still held would be another shortcut.
    const auto releaseDeadline = m_runLoop.now() + modifierWait;
    // Ends as soon as the keys are released; after 400 ms the chord is posted even if one is still
    // held.
    while (m_runLoop.now() < releaseDeadline) {
        if (m_modifiers.heldCarbonModifiers() == 0) break;
        m_runLoop.runFor(stepUntil(releaseDeadline, m_runLoop));
    }

    // When it cannot be posted the wait below simply times out.
    if (!m_keys.postCopyChord()) qCWarning(lcSelection, "the copy chord could not be posted");

    // The copy's time starts here, so waiting for modifiers uses up none of it.
    const auto copyDeadline = m_runLoop.now() + timeout;
    while (m_runLoop.now() < copyDeadline) {
        if (m_clipboard.changeCount() != before) {
            // The text must be read first, since restoring replaces it with the user's earlier
            // content.
            const std::optional<QString> text = m_clipboard.text();
            m_clipboard.restore(saved);
            if (!text || text->isEmpty()) {
                qCWarning(lcSelection, "the copy changed the clipboard but left no text in it");
                return SelectionResult::failure(SelectionError::noText);
            }
            return SelectionResult::success(*text);
        }
        m_runLoop.runFor(stepUntil(copyDeadline, m_runLoop));
    }
    m_clipboard.restore(saved);
    qCWarning(lcSelection, "the clipboard did not change within %lld ms of the copy chord",
              millis(timeout));
    return SelectionResult::failure(SelectionError::timedOut);
}

} // namespace vesko
