// The yardstick of the start-up benchmark: a bare Qt Widgets window of the
// app's size holding one label, nothing else. Like the app, it writes on
// standard error the monotonic time of its first frame and the CPU time the
// process had taken by then.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

namespace {

qint64 nanoseconds(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The frame is painted while the first expose is handled; the next turn of
// the event loop comes after it.
class FirstFrame : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [] {
                const qint64 cpu = nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
                rusage use{};
                ::getrusage(RUSAGE_SELF, &use);
                const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
                std::fprintf(stderr, "first frame at %lld (%lld ns of CPU; user %.1f ms, system %.1f ms, %ld page faults)\n",
                             static_cast<long long>(nanoseconds(CLOCK_MONOTONIC)), static_cast<long long>(cpu),
                             ms(use.ru_utime), ms(use.ru_stime), use.ru_minflt + use.ru_majflt);
                std::fflush(stderr);
            });
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setCentralWidget(new QLabel(QStringLiteral("A bare window"), &window));
    window.resize(1180, 780);
    FirstFrame firstFrame;
    window.winId();
    window.windowHandle()->installEventFilter(&firstFrame);
    window.show();
    return app.exec();
}
