/*
 * Reads the PRIMARY selection as text without blocking on its owner: request() asks for it, and
 * the caller then repeats poll(), which works through the queued X events and moves m_state on. A
 * SelectionNotify leads to the whole text, to a second try with another target, or to the
 * incremental state, where property changes bring the pieces into m_bytes. finish() and fail()
 * settle a request and drop its window; an owner that never answers leaves it pending until
 * cancel() or a new request().
 */
#include "platform/x11/X11PrimarySelection.h"

#include "platform/Logging.h"

#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vesko {
namespace {

// A property is read in pieces of this many 32-bit units (1 MiB).
constexpr long pieceUnits = 1L << 18;

} // namespace

X11PrimarySelection::X11PrimarySelection() = default;

X11PrimarySelection::~X11PrimarySelection() {
    // Runs while m_display is still alive, as members are destroyed after this body.
    dropWindow();
}

// Sets up the atoms and the notifier once. Without a display m_atoms stays false, so the next
// request tries again.
bool X11PrimarySelection::internAtoms() {
    if (m_atoms) return true;
    Display* display = m_display.get();
    if (!display) {
        qCInfo(lcSelection, "no highlight to read: no X11 display");
        return false;
    }
    m_utf8 = XInternAtom(display, "UTF8_STRING", False);
    m_incr = XInternAtom(display, "INCR", False);
    m_property = XInternAtom(display, "VESKO_PRIMARY", False);
    m_atoms = true;
    // Reading what arrived into Xlib's queue is enough: poll() takes it from there.
    m_wake = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    m_wake->setEnabled(false);
    QObject::connect(m_wake.get(), &QSocketNotifier::activated,
                     [display] { XEventsQueued(display, QueuedAfterReading); });
    return true;
}

bool X11PrimarySelection::request() {
    cancel();
    if (!internAtoms()) return false;
    Display* display = m_display.get();
    // What is still queued belongs to windows of earlier requests.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    // With no owner no window is made and the state stays idle, so poll() answers noText.
    if (XGetSelectionOwner(display, XA_PRIMARY) == None) return false;

    m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    // The pieces of a large answer are announced as changes of the property.
    XSelectInput(display, m_window, PropertyChangeMask);
    m_bytes.clear();
    m_text.clear();
    convert(m_utf8);
    m_wake->setEnabled(true);
    return true;
}

// m_target tells notified() whether the STRING fallback is still left. Without the flush the
// request could stay in Xlib's buffer while the notifier waits for an answer.
void X11PrimarySelection::convert(unsigned long target) {
    Display* display = m_display.get();
    m_target = target;
    m_state = State::converting;
    XConvertSelection(display, XA_PRIMARY, target, m_property, m_window, CurrentTime);
    XFlush(display);
}

PrimarySelection::Answer X11PrimarySelection::poll() {
    Display* display = m_display.get();
    // Stops as soon as the request is settled, since finish() and fail() have zeroed m_window by
    // then.
    while (display && (m_state == State::converting || m_state == State::incremental) &&
           XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // The owner's write of the property also raises a PropertyNotify ahead of the
        // SelectionNotify; it is passed over because the state is still converting. Later,
        // PropertyNewValue leaves out the notices of our own deletions.
        if (event.type == SelectionNotify && m_state == State::converting &&
            event.xselection.requestor == m_window)
            notified(event.xselection.property);
        else if (event.type == PropertyNotify && m_state == State::incremental &&
                 event.xproperty.window == m_window && event.xproperty.atom == m_property &&
                 event.xproperty.state == PropertyNewValue)
            pieceArrived();
    }
    switch (m_state) {
    case State::done:
        return Answer::text;
    case State::converting:
    case State::incremental:
        return Answer::pending;
    case State::idle:
    case State::failed:
        break;
    }
    return Answer::noText;
}

void X11PrimarySelection::notified(unsigned long property) {
    if (property == None) {
        // Refused: an owner without UTF-8 may still have Latin-1 text.
        if (m_target == m_utf8)
            convert(XA_STRING);
        else
            fail("its owner has no text for it");
        return;
    }
    unsigned long type = None;
    int format = 0;
    QByteArray bytes;
    if (!takeProperty(type, format, bytes)) return fail("its answer cannot be read");
    // Comes before the format test because an INCR answer holds a 32-bit number, not text.
    if (type == m_incr) {
        // Deleting the property (done by the read) tells the owner to send the first piece.
        m_state = State::incremental;
        return;
    }
    if (format != 8) return fail("its answer is not 8-bit text");
    finish(type, bytes);
}

void X11PrimarySelection::pieceArrived() {
    unsigned long type = None;
    int format = 0;
    QByteArray piece;
    if (!takeProperty(type, format, piece)) return fail("a piece of its answer cannot be read");
    // A missing property also comes back with format 0 and no bytes, so this test must precede the
    // two below, or it would count as an error.
    if (type == None) return; // already taken
    if (format != 8) return fail("a piece of its answer is not 8-bit text");
    if (piece.isEmpty()) return finish(m_pieceType, m_bytes); // the empty piece ends it
    m_pieceType = type;
    m_bytes += piece;
}

bool X11PrimarySelection::takeProperty(unsigned long& type, int& format, QByteArray& bytes) {
    Display* display = m_display.get();
    long offset = 0;
    while (true) {
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Deleted by the server with the read that reaches its end.
        if (XGetWindowProperty(display, m_window, m_property, offset, pieceUnits, True,
                               AnyPropertyType, &actualType, &actualFormat, &items, &after,
                               &data) != Success)
            return false;
        type = actualType;
        format = actualFormat;
        if (data) {
            if (actualFormat == 8)
                bytes.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items));
            XFree(data);
        }
        if (after == 0 || actualFormat != 8) return true;
        // The offset counts 32-bit units while items counts bytes here: a 2.5 MiB property is read
        // at offsets 0, 262144 and 524288.
        offset += static_cast<long>(items / 4);
    }
}

void X11PrimarySelection::finish(unsigned long type, const QByteArray& bytes) {
    // The argument may be m_bytes itself, so it is decoded before m_bytes is cleared.
    m_text = type == XA_STRING ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    m_bytes.clear();
    m_state = State::done;
    dropWindow();
}

void X11PrimarySelection::fail(const char* why) {
    // The reader goes on to the copy chord: this is no failure of the read yet.
    qCInfo(lcSelection, "the highlight is not read: %s", why);
    m_bytes.clear();
    m_state = State::failed;
    dropWindow();
}

void X11PrimarySelection::cancel() {
    dropWindow();
    m_bytes.clear();
    m_state = State::idle;
}

void X11PrimarySelection::dropWindow() {
    if (m_wake) m_wake->setEnabled(false);
    if (!m_window) return;
    Display* display = m_display.get();
    XDestroyWindow(display, m_window);
    // Sends the destruction now, as no later call may do it.
    XFlush(display);
    m_window = 0;
}

} // namespace vesko
