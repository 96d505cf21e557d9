#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <variant>

namespace vesko {

class Clipboard;
class KeySynthesizer;
class ModifierState;
class PrimarySelection;
class RunLoop;

enum class SelectionError {
    timedOut, // the highlight's owner did not answer, or the clipboard did not change, in time
    noText,   // the clipboard changed, but holds no plain text or an empty one
};

// The copied text (untrimmed) or why there is none.
class SelectionResult {
public:
    static SelectionResult success(QString text) { return SelectionResult(std::move(text)); }
    static SelectionResult failure(SelectionError error) { return SelectionResult(error); }

    bool ok() const { return std::holds_alternative<QString>(m_value); }
    // Only when ok().
    const QString& text() const { return std::get<QString>(m_value); }
    // Only when !ok().
    SelectionError error() const { return std::get<SelectionError>(m_value); }

private:
    explicit SelectionResult(QString text) : m_value(std::move(text)) {}
    explicit SelectionResult(SelectionError error) : m_value(error) {}
    std::variant<QString, SelectionError> m_value;
};

// The text the user selected, whichever application shows it. First the highlighted text (the
// PRIMARY selection), which posts no key and leaves the clipboard alone. Only when nobody holds
// a highlight, or its owner has no text for it, the selection of the window in front is copied
// with a synthetic copy chord, and the user's clipboard is put back afterwards whatever happened.
class SelectionReader {
public:
    SelectionReader(PrimarySelection& primary, Clipboard& clipboard, KeySynthesizer& keys,
                    ModifierState& modifiers, RunLoop& runLoop);

    // Waits at most `timeout` seconds for the highlight's owner, which fails with timedOut when
    // it does not answer in time; the copy then takes at most 0.4 s (modifiers still held) plus
    // `timeout` seconds. The event loop turns meanwhile. A call made while a read is running
    // (from an event handled by its waits) returns timedOut at once and touches nothing.
    SelectionResult readSelection(double timeout);

    // True while a read runs; the hot-key flow ignores presses meanwhile.
    bool isReading() const { return m_reading; }

private:
    using Duration = std::chrono::steady_clock::duration;

    std::optional<SelectionResult> readHighlight(Duration timeout);
    SelectionResult copyAndRead(Duration timeout);

    PrimarySelection& m_primary;
    Clipboard& m_clipboard;
    KeySynthesizer& m_keys;
    ModifierState& m_modifiers;
    RunLoop& m_runLoop;
    bool m_reading = false;
};

} // namespace vesko
