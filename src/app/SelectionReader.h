#pragma once

#include <QString>

#include <variant>

namespace vesko {

class Clipboard;
class KeySynthesizer;
class ModifierState;
class RunLoop;

enum class SelectionError {
    timedOut, // the clipboard did not change within the time-out
    noText,   // it changed, but holds no plain text or an empty one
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

// Copies the selection of the window in front with a synthetic copy chord, and puts the user's
// clipboard back afterwards whatever happened.
class SelectionReader {
public:
    SelectionReader(Clipboard& clipboard, KeySynthesizer& keys, ModifierState& modifiers,
                    RunLoop& runLoop);

    // Blocks for at most 0.4 s (modifiers still held) plus `timeout` seconds, turning the event
    // loop meanwhile. A call made while a read is running (from an event handled by its waits)
    // returns timedOut at once and touches nothing.
    SelectionResult readSelection(double timeout);

    // True while a read runs; the hot-key flow ignores presses meanwhile.
    bool isReading() const { return m_reading; }

private:
    SelectionResult copyAndRead(double timeout);

    Clipboard& m_clipboard;
    KeySynthesizer& m_keys;
    ModifierState& m_modifiers;
    RunLoop& m_runLoop;
    bool m_reading = false;
};

} // namespace vesko
