#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWindow;

namespace kestro {

class Defaults;

// The diagnostic meter of window animations. While the setting
// "debugFrameMeter" is on, each labelled motion runs a meter that stamps
// the window's frames for the motion's length and, at its end, appends a
// summary line to "frame-meter.log" in the support folder. With the switch
// off no meter exists and nothing is measured.
//
// Frames are the window's update callbacks: the meter keeps a
// requestUpdate() loop going on the window and takes the callbacks itself,
// so the window is not repainted whole for the sake of the measurement.
class FrameMeter : public QObject {
    Q_OBJECT
public:
    // How many times a terminal's grid (its column or row count) changed
    // size in this process. Terminal views raise it; main thread only.
    static inline int gridResizes = 0;

    // Starts a meter for a labelled motion on the focused (else the first
    // visible) window; none while metering is off or no window shows.
    static std::unique_ptr<FrameMeter> begin(const QString& action, double limitSeconds);
    // The switch: true in the shared settings or in the bundle's own.
    static bool isEnabled(Defaults& shared, Defaults& own);
    // The log file the lines go to.
    static QString logPath();

    ~FrameMeter() override;

    // Stops the meter and writes its line; a second call does nothing.
    void finish();
    bool isRunning() const { return m_running; }
    int frames() const { return int(m_stamps.size()); }

    // What a finished meter writes: the log line, or nothing with fewer
    // than two frames. Times are in seconds on one clock.
    struct Record {
        QDateTime now;
        QString appName;
        QString action;
        double start = 0;
        std::optional<double> firstArrival;
        std::vector<double> stamps;
        int resizes = 0;
        int maxFPS = 60;
    };
    static QByteArray line(const Record& record);
    // The running application's name as the log gives it.
    static QString appName();

    // Seconds on the steady clock the stamps use.
    static double now();

    // Makes a meter on `window` (tests); `begin` finds the window itself.
    FrameMeter(QWindow* window, const QString& action, double limitSeconds, QObject* parent = nullptr);

    // Where finished lines go; by default appended to logPath() off the main
    // thread. Tests hand in their own.
    static inline std::function<void(const QByteArray&)> writeLine;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();

    QPointer<QWindow> m_window;
    QString m_action;
    double m_start = 0;
    double m_limit = 0;
    int m_maxFPS = 60;
    int m_resizesAtStart = 0;
    bool m_running = false;
    std::vector<double> m_stamps;
    std::optional<double> m_firstArrival;
};

} // namespace kestro
