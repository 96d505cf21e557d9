#pragma once

#include "platform/PrimarySelection.h"
#include "platform/x11/X11Display.h"

#include <QByteArray>

#include <memory>

class QSocketNotifier;

namespace vesko {

// The selection protocol of ICCCM on a connection of its own (the platform's shared connection
// has its events drained by the others): an unmapped window asks the owner to convert PRIMARY to
// UTF8_STRING, or to STRING when it refuses, and takes the answer in one property or in pieces
// (INCR). Each request has a window of its own, so a late answer to an earlier one is told apart.
class X11PrimarySelection final : public PrimarySelection {
public:
    X11PrimarySelection();
    ~X11PrimarySelection() override;

    bool request() override;
    Answer poll() override;
    QString text() const override { return m_text; }
    void cancel() override;

private:
    enum class State { idle, converting, incremental, done, failed };

    bool internAtoms();
    void convert(unsigned long target);
    void notified(unsigned long property);
    void pieceArrived();
    // Reads and deletes the request's property; false when it cannot be read.
    bool takeProperty(unsigned long& type, int& format, QByteArray& bytes);
    void finish(unsigned long type, const QByteArray& bytes);
    void fail(const char* why);
    void dropWindow();

    X11Display m_display;
    // Wakes the event loop when the owner's answer arrives, while a request is open.
    std::unique_ptr<QSocketNotifier> m_wake;
    bool m_atoms = false;
    unsigned long m_utf8 = 0;
    unsigned long m_incr = 0;
    unsigned long m_property = 0;
    unsigned long m_window = 0;
    unsigned long m_target = 0;
    unsigned long m_pieceType = 0;
    State m_state = State::idle;
    QByteArray m_bytes;
    QString m_text;
};

} // namespace vesko
