#pragma once
// Drives modal windows in offscreen tests: waits until a window of the wanted kind is the
// active modal one, then acts on it (find controls by objectName, click with QTest).

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tessarel::test {

// Runs act on the first modal window of type W (optionally with this objectName) that
// appears within timeoutMs; a window that never comes leaves the flag unset. The watch
// ends with context, so a test's leftover watch never acts in the next test.
template <class W>
void WhenModal(QObject* context, std::function<void(W*)> act, bool* seen = nullptr,
               int timeoutMs = 5000, const char* objectName = nullptr) {
    auto* timer = new QTimer(context);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        *waited += 10;
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (w && w->isVisible() && (!objectName || w->objectName() == objectName)) {
            timer->stop();
            timer->deleteLater();
            if (seen)
                *seen = true;
            act(w);
        } else if (*waited > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

} // namespace tessarel::test
