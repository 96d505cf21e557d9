#pragma once

#include "platform/PrimarySelection.h"

#include <functional>
#include <optional>

namespace vesko {

// The highlighted text of a scripted application; answer() plays its owner replying.
class FakePrimarySelection final : public PrimarySelection {
public:
    bool request() override {
        ++requests;
        m_open = owned;
        m_answer = Answer::pending;
        if (!owned) return false;
        if (onRequest) onRequest();
        return true;
    }
    Answer poll() override { return m_open ? m_answer : Answer::noText; }
    QString text() const override { return m_text; }
    void cancel() override {
        ++cancels;
        m_open = false;
    }

    // The reply to the open request: the text, or none when the owner has no text form.
    void answer(std::optional<QString> text) {
        if (!m_open) return;
        m_text = text.value_or(QString());
        m_answer = text ? Answer::text : Answer::noText;
    }

    bool owned = false;
    std::function<void()> onRequest;
    int requests = 0;
    int cancels = 0;

private:
    bool m_open = false;
    Answer m_answer = Answer::pending;
    QString m_text;
};

} // namespace vesko
