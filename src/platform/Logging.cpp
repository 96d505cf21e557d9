#include "platform/Logging.h"

#include "core/Sqlite.h"

namespace vesko {

// Warnings and below are off until a logging rule turns them on. A critical line (a part of
// the application that cannot work at all, such as a view that does not load) still shows.
Q_LOGGING_CATEGORY(lcStore, "vesko.store", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSync, "vesko.sync", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcWeb, "vesko.web", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcHotkey, "vesko.hotkey", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSelection, "vesko.selection", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcNotify, "vesko.notify", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcWindows, "vesko.windows", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcApp, "vesko.app", QtCriticalMsg)

namespace {

void storeFailure(std::string_view message) {
    qCWarning(lcStore, "%.*s", static_cast<int>(message.size()), message.data());
}

} // namespace

void routeStoreFailures() {
    sql::setFailureSink(&storeFailure);
}

} // namespace vesko
