#pragma once

#include <QMainWindow>

#include <functional>

namespace kestro {

// The application's one window ("main"). There is never more than one:
// `showMain()` opens it or brings the open one forward.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 1180;
    static constexpr int kDefaultHeight = 780;
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 420;

    // The size a new window opens at on a screen with `room` to spare (its
    // available size in logical pixels): the default size where it fits,
    // else no larger than the room, yet never below the minimum size. A
    // 1080-line screen at 1.5× has 720 logical lines, fewer than 780.
    static QSize firstSize(const QSize& room);

    static MainWindow* showMain();
    static MainWindow* current();
    // Asked before the window closes; false keeps it open.
    static void setCloseGuard(std::function<bool()> guard);
    // Whether a closed window is kept (hidden, with its content and menus)
    // to be shown again, rather than deleted: the host, which keeps running
    // without it. Deleted by default.
    static void setKeptWhenClosed(bool kept);
    // Makes the window's content when it opens; a plain placeholder without.
    static void setContentFactory(std::function<QWidget*(QWidget* parent)> factory);

    class WindowChrome* chrome() const { return m_chrome; }

    // Runs `work` once the window's first frame is on screen: what the first
    // frame does not need waits for it. Later (or with the window hidden),
    // at the next turn of the event loop.
    void afterFirstFrame(std::function<void()> work);

    // Once the window's first frame is on screen, logs (App category, debug)
    // "first frame at <ns> (<ns> ns of CPU)": the monotonic clock, then the
    // CPU time the process (all its threads) had taken. The start-up
    // benchmark reads it.
    void reportFirstFrame();

    ~MainWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    MainWindow();
    // Notes when the first frame is on screen, from before the window shows.
    void watchFirstFrame();

    class FirstFrame;
    class WindowChrome* m_chrome;
    FirstFrame* m_firstFrame = nullptr;
};

} // namespace kestro
