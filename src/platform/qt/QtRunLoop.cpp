#include "platform/qt/QtRunLoop.h"

#include <QCoreApplication>
#include <QTimer>

namespace vesko {

void QtRunLoop::runFor(std::chrono::milliseconds limit) {
    // Sleeping in the dispatcher until an event or the timer arrives, rather than polling the
    // queue, keeps a wait of several hundred milliseconds from spinning a core.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.setTimerType(Qt::PreciseTimer);
    wakeUp.start(limit);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
}

} // namespace vesko
