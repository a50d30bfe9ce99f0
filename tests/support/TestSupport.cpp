/*
 * Lets tests control and observe what surrounds the code: environment variables, child processes,
 * file permissions, the event loop and blocking reads. The two guard classes change state in their
 * constructor and put it back in their destructor, so their scope decides how long the change
 * lasts. Child processes are run to a result that records time-out, crash, exit code and output,
 * either one at a time or as several copies of the test program side by side. Most failures come
 * back as empty or false values rather than stopping the test.
 */
#include "support/TestSupport.h"

#include <QAccessible>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTextDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestro::test {

namespace {
// XDG_RUNTIME_DIR is saved and put back although the constructor doesn't redirect it, so a test
// may set it itself.
const QByteArray kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
}

TempHome::TempHome() {
    // An unset variable is saved as a null array and an empty one as a non-null array; the
    // destructor needs the difference to choose between unsetting and setting.
    for (const QByteArray& name : kVariables)
        m_saved.insert(name, qgetenv(name.constData()));
    const QString root = m_dir.path();
    qputenv("HOME", QFile::encodeName(root));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/.cache")));
}

TempHome::~TempHome() {
    // This body runs before m_dir is destroyed, so the variables stop pointing into the folder
    // before it is removed.
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        if (it.value().isNull())
            qunsetenv(it.key().constData());
        else
            qputenv(it.key().constData(), it.value());
    }
}

QString TempHome::write(const QString& relative, const QByteArray& content) const {
    const QString path = file(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    return path;
}

QByteArray mapsOf(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

ProcessResult run(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment, int timeoutMs, const QByteArray& input) {
    ProcessResult result;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A program that can't start keeps exitCode at -1, with the reason in err.
    if (!process.waitForStarted(timeoutMs)) {
        result.err = process.errorString().toUtf8();
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    // The child sees end of input once the pending bytes are written. Without this, a program that
    // reads to the end of its input would wait until the time-out.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished(2000);
    }
    // A child killed above ended by a signal, so a timed-out result normally counts as crashed
    // too. Output written before the kill is still collected.
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

std::unique_ptr<QProcess> startSelf(const QString& testName, const QProcessEnvironment& environment) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    // Returns without waiting for the start. The disabled-tests flag lets a test that is skipped
    // in normal runs serve as the child's body.
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + testName});
    return process;
}

std::vector<ProcessResult> runSelfConcurrently(const QString& testName,
                                               const QList<QHash<QString, QString>>& variables, int timeoutMs) {
    std::vector<std::unique_ptr<QProcess>> children;
    // All children are started before any is waited for; waiting inside this loop would run them
    // one after another.
    for (const auto& vars : variables) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = vars.cbegin(); it != vars.cend(); ++it)
            environment.insert(it.key(), it.value());
        children.push_back(startSelf(testName, environment));
    }
    // One deadline covers all children: with 120000 ms, a first child that takes 50000 leaves
    // 70000 for the rest. Results keep the order of `variables`, not the order of finishing.
    QDeadlineTimer deadline(timeoutMs);
    std::vector<ProcessResult> results;
    for (auto& child : children) {
        ProcessResult result;
        // Once the deadline has passed, each remaining child still gets 1 ms, so one that has
        // already ended can be collected.
        if (!child->waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            result.timedOut = true;
            child->kill();
            child->waitForFinished(2000);
        }
        result.crashed = child->exitStatus() == QProcess::CrashExit;
        result.exitCode = child->exitCode();
        result.out = child->readAllStandardOutput();
        result.err = child->readAllStandardError();
        results.push_back(std::move(result));
    }
    return results;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray pngBytes(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to infer it from.
    image.save(&buffer, "PNG");
    return bytes;
}

QString shownToolTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    // Markup is reduced to its visible text: "<b>Save</b>" gives "Save".
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

QString heardDescription(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Description) : QString();
}

namespace {

bool capabilities(bool set, __user_cap_data_struct (&data)[2]) {
    // Version 3 splits the capabilities over two 32-bit words, hence the array of two. Pid 0 means
    // the calling thread, so other threads keep theirs.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

PermissionsBind::PermissionsBind(bool owners) {
    // Without root there is nothing to drop, and m_restore stays false so that the destructor
    // changes nothing.
    if (::geteuid() != 0) {
        m_binds = true;
        return;
    }
    __user_cap_data_struct data[2] = {};
    if (!capabilities(false, data))
        return;
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    // These capabilities are numbered 0 to 2, so they sit in the first word. Only the effective
    // set is lowered; the permitted set is left alone, which is what allows the destructor to
    // raise them again.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (owners ? 1u << CAP_CHOWN : 0u));
    m_restore = m_binds = capabilities(true, data);
}

PermissionsBind::~PermissionsBind() {
    if (!m_restore)
        return;
    // The current sets are read again so that only the effective words are replaced. This must
    // happen on the thread that built the guard.
    __user_cap_data_struct data[2] = {};
    if (!capabilities(false, data))
        return;
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    capabilities(true, data);
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    // The mask drops the file type and keeps the setuid, setgid and sticky bits: 0100644 becomes
    // 0644. Links are followed.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so it is tried at least once even with a limit
    // of 0, and once more after the last sleep.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the sleep keeps the loop from
        // using a whole core.
        QThread::msleep(2);
    }
    return true;
}

bool hasEnded(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    const QByteArray stat = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    // The state letter follows the name in parentheses, as in "4321 (sleep) Z". A zombie keeps its
    // /proc entry, so a missing file alone would not be enough.
    return stat.isEmpty() || stat.contains(") Z");
}

bool returnsWithAFifoAt(const QString& path, const std::function<void()>& read) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // mkfifo fails if something already exists at the path.
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(path);
    if (::mkfifo(name.constData(), 0600) != 0) {
        ADD_FAILURE() << "no FIFO at " << path.toStdString();
        return false;
    }
    // Opening a FIFO for reading blocks until a writer comes, so the read gets a thread of its
    // own.
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return true;
    // The future's destructor waits for the thread, so returning with the read still stuck would
    // hang here. The loop repeats because `read` may open the path more than once.
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        // With O_NONBLOCK the open fails instead of blocking when no reader is there. A successful
        // open releases the reader, and the close gives it end of file.
        const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    return false;
}

} // namespace kestro::test
