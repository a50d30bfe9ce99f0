#include "app/shell/MainWindow.h"

#include "app/shell/WindowChrome.h"
#include "browser/views/WebComposition.h"
#include "kit/BringForward.h"

#include "platform/Log.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>

#include <ctime>
#include <utility>
#include <vector>

namespace kestro {

namespace {
QPointer<MainWindow> g_main;
std::function<bool()> g_closeGuard;
std::function<QWidget*(QWidget*)> g_contentFactory;
bool g_keptWhenClosed = false;
} // namespace

void MainWindow::setKeptWhenClosed(bool kept) {
    g_keptWhenClosed = kept;
    if (g_main)
        g_main->setAttribute(Qt::WA_DeleteOnClose, !kept);
}

void MainWindow::setCloseGuard(std::function<bool()> guard) { g_closeGuard = std::move(guard); }

void MainWindow::setContentFactory(std::function<QWidget*(QWidget*)> factory) {
    g_contentFactory = std::move(factory);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (g_closeGuard && !g_closeGuard()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

QSize MainWindow::firstSize(const QSize& room) {
    const QSize size(kDefaultWidth, kDefaultHeight);
    if (!room.isValid() || room.isEmpty())
        return size;
    return size.boundedTo(room).expandedTo(QSize(kMinimumWidth, kMinimumHeight));
}

MainWindow::MainWindow() {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Kestro"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(firstSize(screen() ? screen()->availableGeometry().size() : QSize()));
    // The window draws its own title band and buttons; the desktop's title
    // bar would only repeat them.
    setWindowFlag(Qt::FramelessWindowHint);
    // Browser tabs and chat pages may come at any time: the window is made
    // for them once, before it first shows.
    WebComposition::prepareWindow(this);
    QWidget* content = g_contentFactory ? g_contentFactory(this) : nullptr;
    if (!content) {
        auto* placeholder = new QLabel(QStringLiteral("Kestro"), this);
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setTextFormat(Qt::PlainText);
        content = placeholder;
    }
    setCentralWidget(content);
    m_chrome = new WindowChrome(this);
}

MainWindow::~MainWindow() = default;

// Painting an exposed window happens while its expose event is handled; the
// next turn of the event loop comes after the frame.
namespace {
// The longest what waits for the first frame waits.
constexpr int kFirstFrameLimitMs = 3000;
} // namespace

class MainWindow::FirstFrame : public QObject {
public:
    using QObject::QObject;
    std::vector<std::function<void()>> work;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, &FirstFrame::finish);
        }
        return false;
    }
    // Runs what waits, once.
    void finish() {
        if (m_done)
            return;
        m_done = true;
        for (auto& step : std::exchange(work, {}))
            step();
    }
    bool done() const { return m_done; }

private:
    bool m_done = false;
};

void MainWindow::watchFirstFrame() {
    if (m_firstFrame)
        return;
    m_firstFrame = new FirstFrame(this);
    winId(); // the native window exists from here on
    windowHandle()->installEventFilter(m_firstFrame);
    // A window the desktop does not put on screen (mapped on another
    // workspace) must not hold back what waits for it (the tray item, the
    // switcher, git marks) for good: it runs a little later instead.
    QTimer::singleShot(kFirstFrameLimitMs, m_firstFrame, &FirstFrame::finish);
}

void MainWindow::afterFirstFrame(std::function<void()> work) {
    if (!isVisible() || (m_firstFrame && m_firstFrame->done())) {
        QTimer::singleShot(0, this, std::move(work));
        return;
    }
    watchFirstFrame();
    m_firstFrame->work.push_back(std::move(work));
}

void MainWindow::reportFirstFrame() {
    if (!lcApp().isDebugEnabled())
        return;
    afterFirstFrame([] {
        const auto nanoseconds = [](clockid_t clock) {
            timespec now{};
            ::clock_gettime(clock, &now);
            return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
        };
        const long long cpu = nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
        rusage use{};
        ::getrusage(RUSAGE_SELF, &use);
        const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
        qCDebug(lcApp, "first frame at %lld (%lld ns of CPU; user %.1f ms, system %.1f ms, %ld page faults)",
                nanoseconds(CLOCK_MONOTONIC), cpu, ms(use.ru_utime), ms(use.ru_stime), use.ru_minflt + use.ru_majflt);
    });
}

MainWindow* MainWindow::current() { return g_main.data(); }

MainWindow* MainWindow::showMain() {
    if (!g_main) {
        g_main = new MainWindow();
        // Work asked for later in this start still finds the first frame.
        g_main->watchFirstFrame();
        g_main->setAttribute(Qt::WA_DeleteOnClose, !g_keptWhenClosed);
        // A frameless window is placed by no window manager: it would stay
        // in the screen's top left corner.
        if (const QScreen* screen = g_main->screen()) {
            const QRect room = screen->availableGeometry();
            g_main->move(room.left() + std::max(0, (room.width() - g_main->width()) / 2),
                         room.top() + std::max(0, (room.height() - g_main->height()) / 2));
        }
    }
    g_main->show();
    // Asked for by another program more often than not.
    bringForward(g_main.data());
    return g_main.data();
}

} // namespace kestro
