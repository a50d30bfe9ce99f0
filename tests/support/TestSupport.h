#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kestro::test {

// A private home for one test: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and
// XDG_CACHE_HOME point into a temporary folder while it lives, and are put
// back afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    // A file path inside the temporary folder.
    QString file(const QString& relative) const { return m_dir.filePath(relative); }
    // Writes a file (creating its folders) and returns its path.
    QString write(const QString& relative, const QByteArray& content) const;

private:
    QTemporaryDir m_dir;
    QHash<QByteArray, QByteArray> m_saved;
};

// While it lives, file permissions bind this thread even when it runs as
// root: the capabilities that let root past them are left out of its
// effective set, and put back afterwards. `binds()` tells whether
// permissions now apply (what needs them cannot be tested otherwise). With
// `owners`, files can no longer be given to other users or groups either.
class PermissionsBind {
public:
    explicit PermissionsBind(bool owners = false);
    ~PermissionsBind();
    PermissionsBind(const PermissionsBind&) = delete;
    PermissionsBind& operator=(const PermissionsBind&) = delete;

    bool binds() const { return m_binds; }

private:
    bool m_binds = false;
    bool m_restore = false;
    quint32 m_effective[2] = {};
};

struct ProcessResult {
    int exitCode = -1;
    bool crashed = false;
    bool timedOut = false;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (or the time-out, after which it is killed).
ProcessResult run(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                  int timeoutMs = 30000, const QByteArray& input = {});

// What the process `pid` has mapped (/proc/PID/maps); empty when it cannot
// be read.
QByteArray mapsOf(qint64 pid);

// Starts this test program again as a child process that runs only the test
// `testName` ("Suite.Name"; a DISABLED_ test is run too), with `environment`.
// The child is how a test acts out a second instance of the application.
std::unique_ptr<QProcess> startSelf(const QString& testName,
                                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Runs the test `testName` in one child per entry of `variables`, all at the
// same time; each child gets the current environment plus its variables.
// Waits for every child (killing one that outlives `timeoutMs`).
std::vector<ProcessResult> runSelfConcurrently(const QString& testName,
                                               const QList<QHash<QString, QString>>& variables,
                                               int timeoutMs = 120000);

// The bytes of the file at `path`; empty when it cannot be read.
QByteArray readAll(const QString& path);

// A PNG of the given size in one flat colour.
QByteArray pngBytes(QSize size);

// The text a tooltip set to `tip` shows: Qt reads one that looks like markup
// (Qt::mightBeRichText) as rich text, any other as it stands.
QString shownToolTip(const QString& tip);
// What screen readers hear as `object`'s description (a widget without one
// of its own is described by its tooltip, as it is written).
QString heardDescription(QObject* object);

// The permission bits of the file at `path`; 0 when there is none.
unsigned modeOf(const QString& path);

// Spins the event loop until `condition` holds or `timeoutMs` passes. The
// default is generous for a busy machine; a test that waits for something not
// to happen passes its own short limit.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000);

// Whether the process `pid` is gone or a zombie (whoever its parent is).
bool hasEnded(qint64 pid);

// Runs `read` with a FIFO at `path` (its folders made as needed); true when
// it came back by itself. A read stuck in the FIFO is set free (a writer
// opens and closes it) so that the test ends.
bool returnsWithAFifoAt(const QString& path, const std::function<void()>& read);

} // namespace kestro::test
