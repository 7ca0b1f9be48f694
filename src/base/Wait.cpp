/*
 * Waits by running a nested event loop that a single-shot timer quits, so pending events keep
 * being processed.
 */
#include "base/Wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace tessarel {

void Wait(int milliseconds) {
    if (!QCoreApplication::instance())
        return;
    if (milliseconds <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace tessarel
