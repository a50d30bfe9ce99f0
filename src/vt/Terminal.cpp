#include "vt/Terminal.h"

#include "vt/PseudoTerminal.h"
#include "vt/TerminalScreen.h"

#include <QTimer>

namespace kestro {

namespace {
constexpr int kFrameMs = 16;
// While output floods in (more in one frame than any full-screen program
// draws in one, far more than anyone reads), every other frame is left
// out: each costs the main thread as much as parsing a few hundred
// kilobytes, and the picture is a blur either way.
constexpr int kFloodFrameMs = 2 * kFrameMs;
constexpr std::size_t kFloodBytes = 256 * 1024;
// The process hears of a new grid once it has kept its size this long: a
// layout that passes through several sizes before it settles (panes coming
// and going, a column taking its content's width) makes a shell redraw its
// prompt once, at the size it keeps, not once for every size on the way.
constexpr int kWindowSizeQuietMs = 150;
// Answers to queries are dropped while this much input waits for the
// process on top of what the pseudo-terminal holds (tens of kilobytes): one
// that keeps asking and never reads would otherwise pile its answers up
// without end, and a Ctrl+C typed meanwhile would wait behind all of them.
constexpr std::size_t kMaxUnreadAnswers = 4 * 1024;
// The bell rings at most this often: output full of BEL characters would
// otherwise ring (a request to the display server) once for each.
constexpr int kBellGapMs = 200;
} // namespace

Terminal::Terminal(QObject* parent) : QObject(parent), m_screen(std::make_unique<TerminalScreen>(24, 80)) {
    // Answers to the program's queries go at once: it may wait for them.
    // What the user typed, pasted or clicked is input like any other.
    m_screen->onOutput = [this](const char* bytes, std::size_t length) {
        if (m_pty && m_pty->pendingBytes() < kMaxUnreadAnswers)
            m_pty->write(bytes, length);
    };
    m_screen->onInput = [this](const char* bytes, std::size_t length) { send(QByteArray(bytes, qsizetype(length))); };
    m_screen->onTitle = [this](const QString& title) { Q_EMIT titleChanged(title); };
    m_screen->onClipboard = [this](const QString& text, bool selection) { Q_EMIT copied(text, selection); };
    m_screen->onBell = [this] {
        if (m_sinceBell.isValid() && m_sinceBell.elapsed() < kBellGapMs)
            return;
        m_sinceBell.start();
        Q_EMIT bell();
    };

    m_frameTimer = new QTimer(this);
    m_frameTimer->setSingleShot(true);
    connect(m_frameTimer, &QTimer::timeout, this, &Terminal::flush);
    m_sinceFrame.start();
    m_sizeTimer = new QTimer(this);
    m_sizeTimer->setSingleShot(true);
    m_sizeTimer->setInterval(kWindowSizeQuietMs);
    connect(m_sizeTimer, &QTimer::timeout, this, [this] {
        if (m_pty)
            m_pty->setWindowSize(m_screen->rows(), m_screen->cols(), m_pixelSize.width(), m_pixelSize.height());
    });
}

Terminal::~Terminal() {
    // The pseudo-terminal goes first: its last output must not reach a
    // screen that is gone.
    delete m_pty;
}

Status Terminal::start(const QString& executable, const QStringList& arguments, const QStringList& environment,
                       const QString& argv0, const QString& workingDirectory) {
    if (m_pty && m_pty->isRunning())
        return Status::failure(QStringLiteral("a process already runs in this terminal"));
    delete m_pty;
    m_pty = new PseudoTerminal(this);
    m_pty->onData = [this](const char* bytes, std::size_t length) { onOutput(bytes, length); };
    connect(m_pty, &PseudoTerminal::finished, this, [this](int code, int signal) {
        flush();
        Q_EMIT finished(code, signal);
    });
    PseudoTerminal::Options options;
    options.program = executable;
    options.arguments = arguments;
    options.environment = environment;
    options.argv0 = argv0;
    options.workingDirectory = workingDirectory;
    options.rows = m_screen->rows();
    options.cols = m_screen->cols();
    return m_pty->start(options);
}

pid_t Terminal::processId() const { return m_pty ? m_pty->pid() : 0; }

std::optional<PseudoTerminal::Reader> Terminal::inputReader() const {
    if (processId() <= 0)
        return std::nullopt;
    return m_pty->reader();
}

void Terminal::terminate(int graceMs) {
    if (m_pty)
        m_pty->terminate(graceMs);
}

void Terminal::feed(const QByteArray& bytes) { onOutput(bytes.constData(), std::size_t(bytes.size())); }
void Terminal::feed(const QString& text) { feed(text.toUtf8()); }

void Terminal::send(const QByteArray& bytes) {
    if (m_heldInput)
        m_heldInput->append(bytes);
    else if (processId() > 0)
        m_pty->write(bytes);
    else if (!bytes.isEmpty())
        Q_EMIT inputWithoutProcess(bytes);
}
void Terminal::send(const QString& text) { send(text.toUtf8()); }

QByteArray Terminal::pastedBytes(const QString& text) {
    QString typed;
    typed.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue; // CR LF is one Return
        if (c == u'\n' || c == u'\r')
            typed.append(u'\r');
        else if (c == u'\t' || (c >= 0x20 && c != 0x7f && (c < 0x80 || c > 0x9f)))
            typed.append(QChar(c));
    }
    return typed.toUtf8();
}

void Terminal::paste(const QString& text) {
    const QByteArray typed = pastedBytes(text);
    if (typed.isEmpty())
        return;
    m_screen->startPaste();
    send(typed);
    m_screen->endPaste();
}

void Terminal::holdInput() {
    if (!m_heldInput)
        m_heldInput.emplace();
}

void Terminal::releaseInput(const QByteArray& first) {
    const QByteArray held = m_heldInput.value_or(QByteArray());
    m_heldInput.reset();
    send(first + held);
}

std::size_t Terminal::unsentBytes() const { return m_pty ? m_pty->pendingBytes() : 0; }

QByteArray Terminal::normalBufferText() const { return m_screen->normalBufferText(); }

void Terminal::resize(int rows, int columns, int pixelWidth, int pixelHeight) {
    if (rows == m_screen->rows() && columns == m_screen->cols())
        return;
    m_screen->resize(rows, columns);
    m_pixelSize = QSize(pixelWidth, pixelHeight);
    if (m_pty)
        m_sizeTimer->start();
    m_screen->takeDamage();
}

void Terminal::onOutput(const char* bytes, std::size_t length) {
    m_screen->write(bytes, length);
    m_bytesSinceFrame += length;
    scheduleFrame();
}

// Output comes in pieces of a few kilobytes; one report a frame keeps a
// view from drawing for each of them.
void Terminal::scheduleFrame() {
    if (m_frameTimer->isActive())
        return;
    const int frameMs = m_flooding ? kFloodFrameMs : kFrameMs;
    const qint64 since = m_sinceFrame.elapsed();
    m_frameTimer->start(since >= frameMs ? 0 : int(frameMs - since));
}

void Terminal::flush() {
    m_frameTimer->stop();
    m_sinceFrame.restart();
    m_flooding = m_bytesSinceFrame >= kFloodBytes;
    m_bytesSinceFrame = 0;
    const TerminalScreen::Damage damage = m_screen->takeDamage();
    Q_EMIT damaged(damage.firstRow, damage.lastRow, damage.scrolledOut);
}

} // namespace kestro
