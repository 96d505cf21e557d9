#pragma once

#include "platform/KeyMonitor.h"

#include <memory>

namespace vesko {

// Key-down monitors over one event filter on the application object. A key press is offered
// once, when Qt first shows it to the application: as the shortcut override that precedes it
// (so a consumed key also triggers no shortcut), else as the press reaching one of the
// application's windows (before the window hands it to its items or widgets). Each key-down
// names the window the key went to.
class QtKeyMonitor final : public KeyMonitor {
public:
    QtKeyMonitor();
    ~QtKeyMonitor() override;

    // None without a QGuiApplication.
    std::unique_ptr<Handle> addLocalKeyDownMonitor(Handler handler) override;

    class Dispatcher;

private:
    std::shared_ptr<Dispatcher> m_dispatcher;
};

} // namespace vesko
