#include "files/GitReader.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/LoginShell.h"
#include "platform/PathText.h"
#include "platform/ProcessInspector.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace kestro::GitReader {

namespace {

constexpr int kTimeoutMs = 60000;
// How often a running git is looked at for waiting on a pipe.
constexpr int kLookMs = 250;
// How long a git found nowhere is not looked for on a newly learned PATH.
constexpr std::chrono::minutes kLookAgain{5};

// Settings given to git through its environment: names and values apart,
// so that no name or value can be read as anything else.
using Settings = QList<std::pair<QString, QString>>;

// Whether the process is blocked opening a pipe (which waits for a writer
// that may never come): what the kernel says it waits in.
bool opensPipe(qint64 pid) {
    const std::optional<QByteArray> in = ProcessInspector::waitChannel(pid_t(pid));
    return in == "wait_for_partner" || in == "fifo_open";
}

// The git the user runs, found on the PATH their login shell sets, with
// that PATH; nothing when there is none. A git installed since (with a new
// PATH in a login file) is found within a few minutes, without a login
// shell every few seconds while there is no git at all.
std::optional<std::pair<QString, QStringList>> findGit() {
    QStringList folders = LoginShell::searchPath();
    QString git = QStandardPaths::findExecutable(QStringLiteral("git"), folders);
    if (git.isEmpty()) {
        folders = LoginShell::searchPath(kLookAgain);
        git = QStandardPaths::findExecutable(QStringLiteral("git"), folders);
    }
    if (git.isEmpty())
        return std::nullopt;
    return std::pair{git, folders};
}

// One git process; its output when it exits with status 0. The repository's
// own file monitor is turned off: the folder's configuration must not make
// us start a program every few seconds. `settings` go before every
// configuration file. A git that opens a pipe in the folder (a .gitignore
// made with mkfifo) would wait for a writer as long as it is let: it is
// stopped at once, and `waitedOnPipe` set. The output is left as bytes:
// paths in it are names on disk, which need not be UTF-8.
std::optional<QByteArray> run(const QStringList& arguments, const Settings& settings = {}, bool* waitedOnPipe = nullptr) {
    const auto found = findGit();
    if (!found)
        return std::nullopt;
    QProcess git;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // What git starts by name (the user's filter drivers) is found as the
    // user's shell finds it.
    environment.insert(QStringLiteral("PATH"), found->second.join(u':'));
    environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    environment.insert(QStringLiteral("GIT_CONFIG_COUNT"), QString::number(settings.size()));
    for (qsizetype i = 0; i < settings.size(); ++i) {
        environment.insert(QStringLiteral("GIT_CONFIG_KEY_%1").arg(i), settings.at(i).first);
        environment.insert(QStringLiteral("GIT_CONFIG_VALUE_%1").arg(i), settings.at(i).second);
    }
    git.setProcessEnvironment(environment);
    git.setStandardErrorFile(QProcess::nullDevice());
    // Background work: git yields the processor to the window.
    git.setChildProcessModifier([] { [[maybe_unused]] const int n = ::nice(10); });
    git.start(found->first, QStringList{QStringLiteral("-c"), QStringLiteral("core.fsmonitor=false")} + arguments,
              QIODevice::ReadWrite);
    if (!git.waitForStarted(kTimeoutMs))
        return std::nullopt;
    git.closeWriteChannel();
    const QDeadlineTimer deadline(kTimeoutMs);
    while (!git.waitForFinished(kLookMs)) {
        if (git.state() == QProcess::NotRunning)
            return std::nullopt;
        const bool onPipe = opensPipe(git.processId());
        if (onPipe || deadline.hasExpired()) {
            qCWarning(lcFiles) << (onPipe ? "git waits to open a pipe:" : "git did not finish in time:") << arguments;
            if (onPipe && waitedOnPipe)
                *waitedOnPipe = true;
            git.kill();
            git.waitForFinished(kTimeoutMs);
            return std::nullopt;
        }
    }
    if (git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
        return std::nullopt;
    return git.readAllStandardOutput();
}

std::optional<QString> runText(const QStringList& arguments) {
    const std::optional<QByteArray> output = run(arguments);
    return output ? std::optional(QString::fromUtf8(*output)) : std::nullopt;
}

int countAfter(const QString& header, const QRegularExpression& pattern) {
    const QRegularExpressionMatch match = pattern.match(header);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const int value = match.captured(0).split(u' ').last().toInt(&ok);
    return ok ? value : 0;
}

// A path cleaned byte for byte (Latin-1 maps each byte to one character):
// an untracked folder's trailing slash goes.
QByteArray cleaned(const QByteArray& path) { return QDir::cleanPath(QString::fromLatin1(path)).toLatin1(); }

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Marks `dir` and every folder above it up to `top` as holding changes.
void markDirty(GitSnapshot& snapshot, QByteArray dir, const QByteArray& top) {
    while (dir.size() >= top.size() && dir.startsWith(top)) {
        snapshot.dirtyFolders.insert(PathText::lossless(dir));
        const QByteArray parent = parentOf(dir);
        if (parent == dir)
            break;
        dir = parent;
    }
}

GitSnapshot::Change changeOf(QByteArrayView xy) {
    static const QList<QByteArrayView> conflicts = {"DD", "AU", "UD", "UA", "DU", "AA", "UU"};
    if (xy == "??")
        return GitSnapshot::Change::untracked;
    if (conflicts.contains(xy))
        return GitSnapshot::Change::conflicted;
    if (xy.contains('A'))
        return GitSnapshot::Change::added;
    return GitSnapshot::Change::modified;
}

// A status runs the clean filters of files whose time changed. A folder's
// own configuration (a downloaded folder may ship its .git) must not run
// programs that way: each filter command it sets is put back to what the
// user's and the system's configuration say, which is none when they say
// nothing (an empty command runs nothing; an empty "process" also stops the
// driver's "clean" and "smudge", so a driver is only off where the folder
// set it).
Settings withoutFolderFilters(const QString& folder) {
    const std::optional<QString> listed =
        runText({QStringLiteral("-C"), folder, QStringLiteral("config"), QStringLiteral("--show-scope"),
             QStringLiteral("-z"), QStringLiteral("--get-regexp"), QStringLiteral("^filter\\.")});
    if (!listed)
        return {};
    static const QStringList kKeys{QStringLiteral("clean"), QStringLiteral("smudge"), QStringLiteral("process"),
                                   QStringLiteral("required")};
    QStringList folderNames;
    QHash<QString, QString> userValues;
    // Entries are "scope NUL name LF value NUL", in the order git reads them.
    const QStringList parts = listed->split(QChar(u'\0'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& scope = parts.at(i);
        const QString name = parts.at(i + 1).section(u'\n', 0, 0);
        if (!kKeys.contains(name.section(u'.', -1)))
            continue;
        if (scope == QLatin1String("local") || scope == QLatin1String("worktree")) {
            if (!folderNames.contains(name))
                folderNames.append(name);
        } else {
            userValues.insert(name, parts.at(i + 1).section(u'\n', 1));
        }
    }
    Settings settings;
    for (const QString& name : std::as_const(folderNames)) {
        const QString fallback = name.endsWith(QLatin1String(".required")) ? QStringLiteral("false") : QString();
        settings.append({name, userValues.value(name, fallback)});
    }
    return settings;
}

// The files every status reads whatever changed: the ignore lists of the
// folders from the top of the work tree down to `folder`, the attributes
// at the top and the repository's own lists. The first one that is there
// but is no file (a pipe, a device, a socket) is returned, as git would
// wait on it or read it without end; its path from the top. Links are
// followed, though git reads no link in the work tree: a link to a pipe is
// as strange as the pipe.
std::optional<QString> unreadableList(const QString& folder, const QString& top, const QStringList& gitFiles) {
    const auto isTrouble = [](const QString& path) {
        struct stat info {};
        const QByteArray native = QFile::encodeName(path);
        if (::stat(native.constData(), &info) != 0 && ::lstat(native.constData(), &info) != 0)
            return false;
        return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode);
    };
    QStringList checked{top + QStringLiteral("/.gitattributes")};
    const QString below = folder.startsWith(top + u'/') ? folder.mid(top.size() + 1) : QString();
    QString at = top;
    checked << at + QStringLiteral("/.gitignore");
    for (const QString& name : below.split(u'/', Qt::SkipEmptyParts)) {
        at += u'/' + name;
        checked << at + QStringLiteral("/.gitignore");
    }
    for (const QString& file : checked)
        if (isTrouble(file))
            return file.mid(top.size() + 1);
    for (const QString& file : gitFiles)
        if (isTrouble(file))
            return QDir(top).relativeFilePath(file);
    return std::nullopt;
}

// The snapshot of a repository whose changes git cannot read: its branch
// (which reads no file of the work tree) and why.
GitSnapshot unread(const QString& folder, const QString& problem) {
    GitSnapshot snapshot;
    snapshot.problem = problem;
    if (const auto branch = runText({QStringLiteral("-C"), folder, QStringLiteral("symbolic-ref"), QStringLiteral("--short"),
                                 QStringLiteral("-q"), QStringLiteral("HEAD")}))
        snapshot.branch = branch->trimmed();
    else
        snapshot.branch = QStringLiteral("detached");
    return snapshot;
}

} // namespace

GitSnapshot parse(const QByteArray& output, const QByteArray& prefix, const QString& folder) {
    GitSnapshot snapshot;
    QList<QByteArray> records = output.split('\0');
    records.removeAll(QByteArray());

    if (!records.isEmpty() && records.first().startsWith("## ")) {
        const QString header = QString::fromUtf8(records.takeFirst().mid(3));
        QString rest = header;
        if (rest.startsWith(u"No commits yet on "))
            rest = rest.mid(18);
        QString branch = rest.section(u' ', 0, 0);
        const qsizetype dots = branch.indexOf(u"...");
        if (dots >= 0)
            branch.truncate(dots);
        snapshot.branch = branch;
        static const QRegularExpression ahead(QStringLiteral("ahead (\\d+)"));
        static const QRegularExpression behind(QStringLiteral("behind (\\d+)"));
        snapshot.ahead = countAfter(header, ahead);
        snapshot.behind = countAfter(header, behind);
        if (header.startsWith(u"HEAD (no branch)"))
            snapshot.branch = QStringLiteral("detached");
    }

    // Paths are keyed as the tree names its items: a name that is not
    // UTF-8 in its lossless form, built from git's bytes as they are.
    const QByteArray top = cleaned(PathText::bytes(folder));
    bool skip = false;
    for (const QByteArray& record : std::as_const(records)) {
        if (skip) {
            skip = false;
            continue;
        }
        if (record.size() < 4)
            continue;
        const QByteArrayView xy = QByteArrayView(record).first(2);
        const QByteArray path = record.mid(3);
        // A rename or copy (in either column) is followed by the path it came
        // from, which is not an entry of its own.
        if (xy.contains('R') || xy.contains('C'))
            skip = true;
        if (!path.startsWith(prefix) || AtomicFile::isTemporary(QByteArrayView(path).sliced(path.lastIndexOf('/') + 1)))
            continue;
        const GitSnapshot::Change change = changeOf(xy);
        if (xy.contains('D') && change != GitSnapshot::Change::conflicted)
            continue;

        const QByteArray file = cleaned(top + '/' + path.mid(prefix.size()));
        snapshot.changes.insert(PathText::lossless(file), change);

        markDirty(snapshot, parentOf(file), top);
    }
    return snapshot;
}

namespace {

// How deep submodules inside submodules are read, and how many of them at
// each level: every one is a few more git processes at every reading.
constexpr int kDeepestSubmodule = 3;
constexpr int kMostSubmodules = 16;

std::optional<GitSnapshot> readAt(const QString& folder, int depth);

// A submodule to read: its path from the project folder, and whether its
// untracked files count.
struct Submodule {
    QByteArray path;
    bool untracked = true;
};

// The settings "submodule.NAME.KEY" listed by `git config -z --get-regexp`
// ("key LF value NUL" each), as name to value for each key.
QHash<QByteArray, QHash<QByteArray, QByteArray>> submoduleSettings(const QByteArray& listed) {
    QHash<QByteArray, QHash<QByteArray, QByteArray>> settings;
    for (const QByteArray& entry : listed.split('\0')) {
        const qsizetype lineEnd = entry.indexOf('\n');
        const QByteArray key = entry.left(lineEnd);
        const qsizetype dot = key.lastIndexOf('.');
        if (lineEnd < 0 || !key.startsWith("submodule.") || dot <= 10)
            continue;
        settings[key.mid(dot + 1)].insert(key.mid(10, dot - 10), entry.mid(lineEnd + 1));
    }
    return settings;
}

// The submodules of the work tree at `top` that lie in the project folder
// (`prefix` inside it): the paths .gitmodules names, relative to the
// project folder, that the index holds as submodules and that are checked
// out as repositories of their own. A path that leaves the project folder
// or goes through a link is none. A submodule whose changes the user has
// git ignore ("ignore" set to "all" or "dirty", in the repository's
// configuration or else in .gitmodules) is none as well; with "untracked",
// its untracked files do not count.
QList<Submodule> submodulesIn(const QString& top, const QByteArray& prefix) {
    struct stat info {};
    if (::stat(QFile::encodeName(top + QStringLiteral("/.gitmodules")).constData(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return {};
    const std::optional<QByteArray> listed =
        run({QStringLiteral("-C"), top, QStringLiteral("config"), QStringLiteral("-z"), QStringLiteral("--file"),
             QStringLiteral(".gitmodules"), QStringLiteral("--get-regexp"),
             QStringLiteral("^submodule\\..*\\.(path|ignore)$")});
    if (!listed)
        return {};
    const auto declared = submoduleSettings(*listed);
    // Nothing set is no failure: git config then exits with 1.
    const auto configured = submoduleSettings(
        run({QStringLiteral("-C"), top, QStringLiteral("config"), QStringLiteral("-z"), QStringLiteral("--get-regexp"),
             QStringLiteral("^submodule\\..*\\.ignore$")})
            .value_or(QByteArray()));
    QHash<QString, Submodule> named;
    // In the order of their paths, so that the same ones are read
    // at every reading when there are more than are read.
    const QHash<QByteArray, QByteArray> paths = declared.value("path");
    QList<QByteArray> names = paths.keys();
    std::sort(names.begin(), names.end(), [&](const QByteArray& a, const QByteArray& b) { return paths[a] < paths[b]; });
    for (const QByteArray& name : std::as_const(names)) {
        if (named.size() == kMostSubmodules)
            break;
        const QByteArray path = cleaned(paths.value(name));
        if (path.isEmpty() || path.startsWith('/') || path == ".." || path.startsWith("../") || path == "." ||
            !path.startsWith(prefix) || path.size() == prefix.size())
            continue;
        const QByteArray ignore =
            configured.value("ignore").value(name, declared.value("ignore").value(name)).toLower();
        if (ignore == "all" || ignore == "dirty")
            continue;
        named.insert(PathText::lossless(path), Submodule{path, ignore != "untracked"});
    }
    if (named.isEmpty())
        return {};
    const std::optional<QByteArray> staged =
        run(QStringList{QStringLiteral("--literal-pathspecs"), QStringLiteral("-C"), top, QStringLiteral("ls-files"),
                        QStringLiteral("-z"), QStringLiteral("--stage"), QStringLiteral("--")} +
            named.keys());
    if (!staged)
        return {};
    QList<Submodule> found;
    // Entries are "mode object stage TAB path NUL"; a submodule's mode is 160000.
    for (const QByteArray& entry : staged->split('\0')) {
        const qsizetype tab = entry.indexOf('\t');
        if (tab < 0 || !entry.startsWith("160000 "))
            continue;
        const auto submodule = named.constFind(PathText::lossless(entry.mid(tab + 1)));
        if (submodule == named.constEnd())
            continue;
        // Each folder on the way is a folder, not a link, and the last one
        // holds the submodule's own repository.
        QByteArray at = QFile::encodeName(top);
        bool plain = true;
        for (const QByteArray& name : submodule->path.split('/')) {
            at += '/' + name;
            plain = plain && ::lstat(at.constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (plain && ::lstat((at + "/.git").constData(), &info) == 0 && (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)))
            found.append(Submodule{submodule->path.mid(prefix.size()), submodule->untracked});
    }
    return found;
}

// Adds the changes inside the project folder's submodules, each read as a
// project of its own (its own configuration's filters kept from running
// as at the top), and marks the folders above them.
void addSubmodules(GitSnapshot& snapshot, const QString& folder, const QString& top, const QByteArray& prefix,
                   int depth) {
    const QByteArray base = cleaned(PathText::bytes(folder));
    for (const Submodule& submodule : submodulesIn(top, prefix)) {
        const QByteArray at = base + '/' + submodule.path;
        std::optional<GitSnapshot> inner = readAt(PathText::lossless(at), depth + 1);
        if (!inner || !inner->problem.isEmpty())
            continue;
        if (!submodule.untracked) {
            // The folders above the files that are left are marked anew.
            inner->changes.removeIf([](const auto& change) { return change.value() == GitSnapshot::Change::untracked; });
            inner->dirtyFolders.clear();
            for (auto it = inner->changes.cbegin(); it != inner->changes.cend(); ++it)
                markDirty(*inner, parentOf(PathText::bytes(it.key())), at);
        }
        if (inner->changes.isEmpty())
            continue;
        for (auto it = inner->changes.cbegin(); it != inner->changes.cend(); ++it)
            snapshot.changes.insert(it.key(), it.value());
        snapshot.dirtyFolders.unite(inner->dirtyFolders);
        markDirty(snapshot, at, base);
    }
}

std::optional<GitSnapshot> readAt(const QString& folder, int depth) {
    const std::optional<QByteArray> places =
        run({QStringLiteral("-C"), folder, QStringLiteral("rev-parse"), QStringLiteral("--show-prefix"),
             QStringLiteral("--show-toplevel"), QStringLiteral("--git-path"), QStringLiteral("info/exclude"),
             QStringLiteral("--git-path"), QStringLiteral("info/attributes")});
    if (!places)
        return std::nullopt;
    // One line each; a path holding a line break leaves the lists unchecked
    // (a git that waits on one is still stopped), and the submodules unread.
    const QList<QByteArray> lines = places->split('\n');
    const QByteArray prefix = lines.value(0);
    QString top;
    if (lines.size() == 5 && lines.at(4).isEmpty()) {
        const QDir at(folder);
        top = QDir::cleanPath(QFile::decodeName(lines.at(1)));
        if (const auto list = unreadableList(QDir::cleanPath(folder), top,
                                             {at.absoluteFilePath(QFile::decodeName(lines.at(2))),
                                              at.absoluteFilePath(QFile::decodeName(lines.at(3)))}))
            return unread(folder, QStringLiteral("Git marks are off: \u201C%1\u201D isn\u2019t a file, and git "
                                                 "would wait on it. Replace it with a file to see them.")
                                      .arg(*list));
    }
    // git is never let into a submodule's work tree: it would run a status
    // of its own there, under the submodule's own configuration (which a
    // downloaded folder ships as well), filters included. A submodule shows
    // here as one entry when its checked-out commit moved; its changes are
    // read apart (addSubmodules).
    bool waitedOnPipe = false;
    const std::optional<QByteArray> status =
        run({QStringLiteral("-C"), folder, QStringLiteral("status"), QStringLiteral("--porcelain=v1"),
             QStringLiteral("-b"), QStringLiteral("-z"), QStringLiteral("--untracked-files=all"),
             QStringLiteral("--ignore-submodules=dirty")},
            withoutFolderFilters(folder), &waitedOnPipe);
    if (waitedOnPipe)
        return unread(folder, QStringLiteral("Git marks are off: git waited to read a pipe in the project (an "
                                             "ignore or attributes file that isn\u2019t a file)."));
    if (!status)
        return std::nullopt;
    GitSnapshot snapshot = parse(*status, prefix, folder);
    if (!top.isEmpty() && depth < kDeepestSubmodule)
        addSubmodules(snapshot, folder, top, prefix, depth);
    return snapshot;
}

} // namespace

std::optional<GitSnapshot> read(const QString& folder) { return readAt(folder, 0); }

} // namespace kestro::GitReader
