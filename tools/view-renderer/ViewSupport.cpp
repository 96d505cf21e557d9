/*
 * Drives the Qt event loop by hand so that a program can wait for views without handing over
 * control. evaluateInPage() posts a script and reads the answer from the page's title, and
 * waitForStrokePage() asks through it again and again. The waits are bounded by a deadline and
 * report a timeout through their return value.
 */
#include "ViewSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace vesko {

namespace {

// Visits an item before its children, so the first match in the list is the one findItem()
// returns.
void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
    if (!item) return;
    if (item->objectName() == name) out.push_back(item);
    for (QQuickItem* child : item->childItems())
        collect(child, name, out);
}

} // namespace

QList<QQuickItem*> findItems(QQuickItem* root, const QString& objectName) {
    QList<QQuickItem*> out;
    collect(root, objectName, out);
    return out;
}

QQuickItem* findItem(QQuickItem* root, const QString& objectName) {
    const QList<QQuickItem*> all = findItems(root, objectName);
    return all.isEmpty() ? nullptr : all.front();
}

void turnEventLoop(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() called outside a running loop does not carry out deleteLater(), so those
        // deletions are delivered here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool waitForFrame(QQuickWindow& window, int timeoutMs) {
    // Starts false so that only a swap after this call counts. The connection must be cut before
    // returning, because the lambda refers to this local variable.
    bool swapped = false;
    const auto connection =
        QObject::connect(&window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    // A window whose last frame already shows everything would draw no other: ask for one.
    window.update();
    QDeadlineTimer deadline(timeoutMs);
    while (!(swapped && window.isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QObject::disconnect(connection);
    return swapped && window.isExposed();
}

QString evaluateInPage(QObject* webView, const QString& expression, int timeoutMs) {
    if (!webView) return {};
    static int serial = 0;
    // A fresh number for each call keeps a late answer to an earlier call from being taken for
    // this one. The colon keeps "answer1:" from matching "answer12:".
    const QString tag = QStringLiteral("answer%1:").arg(++serial);
    // Until the page given to the view has replaced the view's first, empty document, a script
    // runs in that empty one ("about:blank"); it is asked again then, not answered from there.
    const QString script =
        QStringLiteral("if (location.href !== 'about:blank' && document.readyState === 'complete')"
                       " document.title = '%1' + String(%2);")
            .arg(tag, expression);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // The script is sent again on each round until the title answers, so the expression may
        // run several times and should change nothing in the page.
        QMetaObject::invokeMethod(webView, "runJavaScript", Q_ARG(QString, script));
        turnEventLoop(50);
        const QString title = webView->property("title").toString();
        if (title.startsWith(tag)) return title.mid(tag.size());
    }
    return {};
}

QString waitForStrokePage(QObject* webView, int timeoutMs) {
    if (!webView) return QStringLiteral("none");
    const QString probe = QStringLiteral(
        "(typeof ready !== 'undefined' && ready) ? 'ready' : "
        "(document.getElementById('error') && "
        "getComputedStyle(document.getElementById('error')).display !== 'none') ? 'error' : "
        "'wait'");
    QDeadlineTimer deadline(timeoutMs);
    QString state = QStringLiteral("wait");
    while (!deadline.hasExpired()) {
        const QString answer =
            evaluateInPage(webView, probe, static_cast<int>(deadline.remainingTime()));
        // An empty answer means the page did not reply in time, and the state stays "wait".
        if (!answer.isEmpty()) state = answer;
        if (state != QLatin1String("wait")) return state;
        turnEventLoop(100);
    }
    return state;
}

StallWatch::StallWatch() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        // With firings at 5 ms and 47 ms, the gap of 42 ms becomes the longest if none was longer.
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    });
    m_clock.start();
    m_timer.start();
}

double StallWatch::longestMs() const {
    // Counts the gap still open since the last firing, so a stall is seen even before the timer
    // gets its next turn.
    return static_cast<double>(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6;
}

QPoint windowCenter(QQuickItem* item) {
    // Mapping the middle point takes the item's position, scale and rotation into account;
    // toPoint() then rounds to whole pixels.
    const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return c.toPoint();
}

} // namespace vesko
