#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

// The longest pause between the ticks of a 1 ms timer on the main thread
// until `done` returns true, in milliseconds.
inline double longestStallMs(const std::function<bool()>& done) {
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    qint64 longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    ticker.start();
    sinceTick.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    longest = std::max(longest, sinceTick.nsecsElapsed());
    return longest / 1e6;
}
