#pragma once

#include <QString>

namespace vesko {

// The X11 PRIMARY selection: the text the user highlighted last, in whichever application,
// read from its owner without posting a key and without touching the clipboard. The owner
// answers asynchronously; the caller polls while it lets the event loop turn.
class PrimarySelection {
public:
    enum class Answer {
        pending, // the owner has not answered yet
        text,    // the owner gave its text (see text())
        noText,  // the owner has no text form of its selection, or the request failed
    };

    virtual ~PrimarySelection() = default;

    // Asks the current owner for the selection as text, dropping a request still open. False
    // when nobody owns the selection (or there is no display): there is nothing to wait for.
    virtual bool request() = 0;
    // Takes in what the owner has sent so far, without blocking.
    virtual Answer poll() = 0;
    // The owner's text once poll() said text; it may be empty.
    virtual QString text() const = 0;
    // Drops the open request; an answer that arrives later is ignored.
    virtual void cancel() = 0;
};

} // namespace vesko
