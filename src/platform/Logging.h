#pragma once
// The log categories of the application. A failure that is answered with a neutral result (an
// empty lookup, a request that gives nothing, a key that is not grabbed) leaves a line in one
// of them. Every category is quiet by default, so a normal run prints nothing; they are turned
// on with QT_LOGGING_RULES, all of them with "vesko.*=true" or one with, say, "vesko.web=true".
//
// A line names what failed and why (a status, an error code, SQLite's message, a length),
// never the access token, a reply body or the user's text.

#include <QLoggingCategory>

namespace vesko {

Q_DECLARE_LOGGING_CATEGORY(lcStore)     // vesko.store: the dictionary, override and study files
Q_DECLARE_LOGGING_CATEGORY(lcSync)      // vesko.sync: study sync, beyond its request
Q_DECLARE_LOGGING_CATEGORY(lcWeb)       // vesko.web: requests to the web service, the token
Q_DECLARE_LOGGING_CATEGORY(lcHotkey)    // vesko.hotkey: the global key grab
Q_DECLARE_LOGGING_CATEGORY(lcSelection) // vesko.selection: reading the highlight, the copy
Q_DECLARE_LOGGING_CATEGORY(lcNotify)    // vesko.notify: the desktop's notification service
Q_DECLARE_LOGGING_CATEGORY(lcWindows)   // vesko.windows: the QML views of the windows
Q_DECLARE_LOGGING_CATEGORY(lcApp)       // vesko.app: start-up of the application's parts

// Routes the failures that the stores report (through the SQLite layer, which knows no Qt)
// into vesko.store. Called once by the process entry, and by tests that look at those lines.
void routeStoreFailures();

} // namespace vesko
