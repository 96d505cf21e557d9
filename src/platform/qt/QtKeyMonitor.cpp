#include "platform/qt/QtKeyMonitor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QString>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace vesko {
namespace {

// What tells one key press from the next. The shortcut override and the press that follows it
// are built from the same native event; the time stamp is left out, as Qt need not copy it.
struct KeyIdentity {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode = 0;
    quint32 virtualKey = 0;
    quint32 nativeModifiers = 0;
    QString text;
    bool autoRepeat = false;

    explicit KeyIdentity(const QKeyEvent& event)
        : key(event.key()), modifiers(event.modifiers()), scanCode(event.nativeScanCode()),
          virtualKey(event.nativeVirtualKey()), nativeModifiers(event.nativeModifiers()),
          text(event.text()), autoRepeat(event.isAutoRepeat()) {}

    bool operator==(const KeyIdentity&) const = default;
};

struct Monitor {
    KeyMonitor::Handler handler;
    bool removed = false;
};

} // namespace

class QtKeyMonitor::Dispatcher final : public QObject {
public:
    void add(const std::shared_ptr<Monitor>& monitor) {
        if (!m_installed) {
            QCoreApplication::instance()->installEventFilter(this);
            m_installed = true;
        }
        m_monitors.push_back(monitor);
    }

    void remove(const std::shared_ptr<Monitor>& monitor) {
        monitor->removed = true;
        std::erase(m_monitors, monitor);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            // Widgets pass an unaccepted override up to their parents: one offer per press.
            const KeyIdentity identity(key);
            if (!m_pending || m_pending->identity != identity) {
                m_pending.reset();
                if (m_monitors.empty()) return false;
                const bool consumed = offer(key, windowOf(watched));
                m_pending = Pending{identity, consumed};
            }
            if (!m_pending->consumed) return false;
            event->accept(); // tells Qt the key is taken, so no shortcut fires
            return true;
        }
        case QEvent::KeyPress: {
            // A window hands its key press on to its items or widgets; only its own delivery
            // counts.
            if (!watched->isWindowType()) return false;
            const auto& key = static_cast<const QKeyEvent&>(*event);
            // The press of an override already offered keeps that answer, even when the monitor
            // that consumed it has removed itself since.
            if (std::optional<Pending> seen = std::exchange(m_pending, std::nullopt))
                if (seen->identity == KeyIdentity(key)) return seen->consumed;
            return !m_monitors.empty() && offer(key, static_cast<QWindow*>(watched));
        }
        default:
            // Anything else (a shortcut that fired, say) means the offered press will not come.
            m_pending.reset();
            return false;
        }
    }

private:
    struct Pending {
        KeyIdentity identity;
        bool consumed;
    };

    // The window a shortcut override went to: Qt offers it to the window first, and the
    // platform sends key presses to the focus window.
    static QWindow* windowOf(QObject* receiver) {
        if (receiver->isWindowType()) return static_cast<QWindow*>(receiver);
        return QGuiApplication::focusWindow();
    }

    // The latest monitor first; the first that consumes the key ends the round. Handlers may
    // add or remove monitors meanwhile.
    bool offer(const QKeyEvent& event, QWindow* window) {
        const std::optional<KeyDown> down = keyDownFrom(event, window);
        if (!down) return false;
        const std::vector<std::shared_ptr<Monitor>> round(m_monitors.rbegin(), m_monitors.rend());
        for (const std::shared_ptr<Monitor>& monitor : round)
            if (!monitor->removed && monitor->handler && monitor->handler(*down)) return true;
        return false;
    }

    std::vector<std::shared_ptr<Monitor>> m_monitors;
    std::optional<Pending> m_pending;
    bool m_installed = false;
};

namespace {

class QtHandle final : public KeyMonitor::Handle {
public:
    QtHandle(std::weak_ptr<QtKeyMonitor::Dispatcher> dispatcher, std::shared_ptr<Monitor> monitor)
        : m_dispatcher(std::move(dispatcher)), m_monitor(std::move(monitor)) {}
    ~QtHandle() override {
        if (auto dispatcher = m_dispatcher.lock()) dispatcher->remove(m_monitor);
        m_monitor->removed = true;
    }

private:
    std::weak_ptr<QtKeyMonitor::Dispatcher> m_dispatcher;
    std::shared_ptr<Monitor> m_monitor;
};

} // namespace

QtKeyMonitor::QtKeyMonitor() : m_dispatcher(std::make_shared<Dispatcher>()) {}

QtKeyMonitor::~QtKeyMonitor() = default;

std::unique_ptr<KeyMonitor::Handle> QtKeyMonitor::addLocalKeyDownMonitor(Handler handler) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    auto monitor = std::make_shared<Monitor>(Monitor{std::move(handler)});
    m_dispatcher->add(monitor);
    return std::make_unique<QtHandle>(m_dispatcher, std::move(monitor));
}

} // namespace vesko
