#include "app/SelectionReader.h"

#include "platform/Clipboard.h"
#include "platform/KeySynthesizer.h"
#include "platform/ModifierState.h"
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
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - loop.now());
    return std::clamp(left, 1ms, std::chrono::milliseconds(step));
}

} // namespace

SelectionReader::SelectionReader(Clipboard& clipboard, KeySynthesizer& keys,
                                 ModifierState& modifiers, RunLoop& runLoop)
    : m_clipboard(clipboard), m_keys(keys), m_modifiers(modifiers), m_runLoop(runLoop) {}

SelectionResult SelectionReader::readSelection(double timeout) {
    if (m_reading) return SelectionResult::failure(SelectionError::timedOut);
    m_reading = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_reading};
    return copyAndRead(timeout);
}

SelectionResult SelectionReader::copyAndRead(double timeout) {
    const ClipboardSnapshot saved = m_clipboard.snapshot();
    const std::uint64_t before = m_clipboard.changeCount();

    // A copy chord combined with a hot-key modifier still held would be another shortcut.
    const auto releaseDeadline = m_runLoop.now() + modifierWait;
    while (m_runLoop.now() < releaseDeadline) {
        if (m_modifiers.heldCarbonModifiers() == 0) break;
        m_runLoop.runFor(stepUntil(releaseDeadline, m_runLoop));
    }

    m_keys.postCopyChord(); // when it cannot be posted the wait below simply times out

    const double seconds = std::isfinite(timeout) ? std::clamp(timeout, 0.0, 3600.0) : 0.0;
    const auto copyDeadline =
        m_runLoop.now() + std::chrono::duration_cast<RunLoop::Clock::duration>(
                              std::chrono::duration<double>(seconds));
    while (m_runLoop.now() < copyDeadline) {
        if (m_clipboard.changeCount() != before) {
            const std::optional<QString> text = m_clipboard.text();
            m_clipboard.restore(saved);
            if (!text || text->isEmpty()) return SelectionResult::failure(SelectionError::noText);
            return SelectionResult::success(*text);
        }
        m_runLoop.runFor(stepUntil(copyDeadline, m_runLoop));
    }
    m_clipboard.restore(saved);
    return SelectionResult::failure(SelectionError::timedOut);
}

} // namespace vesko
