#include "kit/FrameMeter.h"

#include "platform/AppendFile.h"
#include "platform/Background.h"
#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/SharedDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kestro {

namespace {

constexpr char kSwitch[] = "debugFrameMeter";
constexpr char kLogName[] = "frame-meter.log";
constexpr std::size_t kReservedStamps = 128;

QWindow* meteredWindow() {
    if (QWindow* focused = QGuiApplication::focusWindow(); focused && focused->isVisible())
        return focused;
    const auto windows = QGuiApplication::topLevelWindows();
    const auto visible = std::find_if(windows.begin(), windows.end(), [](QWindow* w) { return w->isVisible(); });
    return visible == windows.end() ? nullptr : *visible;
}

int maxFramesPerSecond(const QWindow* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    const int rate = screen ? int(std::lround(screen->refreshRate())) : 0;
    return rate > 0 ? rate : 60;
}

void appendToLog(const QByteArray& bytes) {
    Background::run([bytes] {
        QDir().mkpath(Paths::supportFolder());
        appendWhole(FrameMeter::logPath(), bytes);
    });
}

} // namespace

bool FrameMeter::isEnabled(Defaults& shared, Defaults& own) {
    return shared.boolValue(QString::fromLatin1(kSwitch)) || own.boolValue(QString::fromLatin1(kSwitch));
}

QString FrameMeter::logPath() { return QDir(Paths::supportFolder()).filePath(QString::fromLatin1(kLogName)); }

double FrameMeter::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QString FrameMeter::appName() {
    QString name = QFileInfo(Bundle::main().path()).completeBaseName();
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    return name.replace(QLatin1Char(' '), QLatin1Char('-'));
}

std::unique_ptr<FrameMeter> FrameMeter::begin(const QString& action, double limitSeconds) {
    if (!isEnabled(Shared::defaults(), Defaults::standard()))
        return nullptr;
    QWindow* window = meteredWindow();
    if (!window)
        return nullptr;
    return std::make_unique<FrameMeter>(window, action, limitSeconds);
}

FrameMeter::FrameMeter(QWindow* window, const QString& action, double limitSeconds, QObject* parent)
    : QObject(parent),
      m_window(window),
      m_action(action),
      m_start(now()),
      m_limit(limitSeconds),
      m_maxFPS(maxFramesPerSecond(window)),
      m_resizesAtStart(gridResizes) {
    m_stamps.reserve(kReservedStamps);
    if (!window)
        return;
    m_running = true;
    window->installEventFilter(this);
    window->requestUpdate();
}

FrameMeter::~FrameMeter() { finish(); }

bool FrameMeter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::UpdateRequest && watched == m_window && m_running) {
        tick();
        if (m_running)
            m_window->requestUpdate();
        // The window's own handling repaints it whole; its widgets ask for
        // their paints themselves.
        return true;
    }
    return false;
}

void FrameMeter::tick() {
    const double t = now();
    if (!m_firstArrival)
        m_firstArrival = t;
    m_stamps.push_back(t);
    // A first frame that comes after the limit is what the meter is for:
    // it runs on to a second, so that the slow motion still gets its line.
    if (t - m_start > m_limit && m_stamps.size() >= 2)
        finish();
}

void FrameMeter::finish() {
    if (!m_running)
        return;
    m_running = false;
    if (m_window)
        m_window->removeEventFilter(this);
    const QByteArray text = line({QDateTime::currentDateTimeUtc(), appName(), m_action, m_start, m_firstArrival,
                                  std::move(m_stamps), gridResizes - m_resizesAtStart, m_maxFPS});
    m_stamps.clear();
    if (text.isEmpty())
        return;
    if (writeLine)
        writeLine(text);
    else
        appendToLog(text);
}

QByteArray FrameMeter::line(const Record& r) {
    if (r.stamps.size() < 2)
        return {};
    const double duration = r.stamps.back() - r.stamps.front();
    const auto intervals = qlonglong(r.stamps.size() - 1);
    const double hitchAbove = 1.5 / std::max(r.maxFPS, 1);
    double worst = 0;
    qlonglong hitches = 0;
    for (std::size_t i = 1; i < r.stamps.size(); ++i) {
        const double interval = r.stamps[i] - r.stamps[i - 1];
        worst = std::max(worst, interval);
        if (interval > hitchAbove)
            ++hitches;
    }
    const double average = duration > 0 ? double(intervals) / duration : 0;
    const double first = (r.firstArrival.value_or(r.start) - r.start) * 1000;
    const QString when = r.now.toUTC().toString(Qt::ISODate);
    return QString::asprintf("%s %s %s  %.0fms  %lld frames  avg %.1ffps  first %.1fms  worst %.1fms  hitches %lld  "
                             "resizes %d  display %dfps\n",
                             qUtf8Printable(when), qUtf8Printable(r.appName), qUtf8Printable(r.action),
                             duration * 1000, qlonglong(r.stamps.size()), average, first, worst * 1000, hitches,
                             r.resizes, r.maxFPS)
        .toUtf8();
}

} // namespace kestro
