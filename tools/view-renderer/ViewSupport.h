#pragma once
// Helpers for programs that show views and look at them: finding items, waiting for a window
// to be drawn, asking a stroke page how far it got.

#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QString>
#include <QTimer>

class QObject;
class QQuickItem;
class QQuickWindow;

namespace vesko {

// Every item below `root` (itself included) with this object name, in tree order.
QList<QQuickItem*> findItems(QQuickItem* root, const QString& objectName);
QQuickItem* findItem(QQuickItem* root, const QString& objectName);

// Asks the window for a frame and turns the event loop until it is exposed and has drawn one.
bool waitForFrame(QQuickWindow& window, int timeoutMs = 5000);

// Turns the event loop for `ms` milliseconds.
void turnEventLoop(int ms);

// What a stroke page reports: "ready" once its stroke data arrived, "error" once its error line
// shows, "wait" before either. `webView` is a StrokeOrderView's webView. Waits up to
// `timeoutMs` for an answer other than "wait".
QString waitForStrokePage(QObject* webView, int timeoutMs);

// Evaluates a JavaScript expression in the page loaded into a web view, once that page has
// loaded, and gives its value as text; empty when no answer came within `timeoutMs`. The answer
// travels through the page's title.
QString evaluateInPage(QObject* webView, const QString& expression, int timeoutMs = 5000);

// The centre of an item in its window's coordinates.
QPoint windowCenter(QQuickItem* item);

// The longest time the main thread's event loop went without a turn while the watch lives: a
// timer asks to fire every millisecond and each firing notes how late it comes.
class StallWatch {
public:
    StallWatch();
    double longestMs() const;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace vesko
