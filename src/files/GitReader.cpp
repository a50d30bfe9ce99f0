#include "files/GitReader.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <unistd.h>

namespace kestro::GitReader {

namespace {

constexpr int kTimeoutMs = 60000;
const QString kGit = QStringLiteral("/usr/bin/git");

// Settings given to git through its environment: names and values apart,
// so that no name or value can be read as anything else.
using Settings = QList<std::pair<QString, QString>>;

// One git process; its output when it exits with status 0. The repository's
// own file monitor is turned off: the folder's configuration must not make
// us start a program every few seconds. `settings` go before every
// configuration file.
std::optional<QString> run(const QStringList& arguments, const Settings& settings = {}) {
    QProcess git;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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
    git.start(kGit, QStringList{QStringLiteral("-c"), QStringLiteral("core.fsmonitor=false")} + arguments,
              QIODevice::ReadWrite);
    if (!git.waitForStarted(kTimeoutMs))
        return std::nullopt;
    git.closeWriteChannel();
    if (!git.waitForFinished(kTimeoutMs)) {
        qCWarning(lcFiles) << "git did not finish in time:" << arguments;
        git.kill();
        git.waitForFinished(kTimeoutMs);
        return std::nullopt;
    }
    if (git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(git.readAllStandardOutput());
}

int countAfter(const QString& header, const QRegularExpression& pattern) {
    const QRegularExpressionMatch match = pattern.match(header);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const int value = match.captured(0).split(u' ').last().toInt(&ok);
    return ok ? value : 0;
}

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

GitSnapshot::Change changeOf(QStringView xy) {
    static const QStringList conflicts = {"DD", "AU", "UD", "UA", "DU", "AA", "UU"};
    if (xy == u"??")
        return GitSnapshot::Change::untracked;
    if (conflicts.contains(xy))
        return GitSnapshot::Change::conflicted;
    if (xy.contains(u'A'))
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
        run({QStringLiteral("-C"), folder, QStringLiteral("config"), QStringLiteral("--show-scope"),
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

} // namespace

GitSnapshot parse(const QString& output, const QString& prefix, const QString& folder) {
    GitSnapshot snapshot;
    QStringList records = output.split(QChar(u'\0'), Qt::SkipEmptyParts);

    if (!records.isEmpty() && records.first().startsWith(u"## ")) {
        const QString header = records.takeFirst().mid(3);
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

    bool skip = false;
    for (const QString& record : records) {
        if (skip) {
            skip = false;
            continue;
        }
        if (record.size() < 4)
            continue;
        const QStringView xy = QStringView(record).left(2);
        const QString path = record.mid(3);
        // A rename or copy (in either column) is followed by the path it came
        // from, which is not an entry of its own.
        if (xy.contains(u'R') || xy.contains(u'C'))
            skip = true;
        if (!path.startsWith(prefix) || AtomicFile::isTemporary(path.mid(path.lastIndexOf(u'/') + 1)))
            continue;
        const GitSnapshot::Change change = changeOf(xy);
        if (xy.contains(u'D') && change != GitSnapshot::Change::conflicted)
            continue;

        const QString key = QDir::cleanPath(folder + u'/' + path.mid(prefix.size()));
        snapshot.changes.insert(key, change);

        for (QString dir = parentOf(key); dir.size() >= folder.size() && dir.startsWith(folder);) {
            snapshot.dirtyFolders.insert(dir);
            const QString parent = parentOf(dir);
            if (parent == dir)
                break;
            dir = parent;
        }
    }
    return snapshot;
}

std::optional<GitSnapshot> read(const QString& folder) {
    const std::optional<QString> prefix = run({QStringLiteral("-C"), folder, QStringLiteral("rev-parse"),
                                               QStringLiteral("--show-prefix")});
    if (!prefix)
        return std::nullopt;
    // A submodule's work tree is never looked into: git would run a status
    // of its own there, under the submodule's own configuration (which a
    // downloaded folder ships as well), filters included. A submodule shows
    // as one entry when its checked-out commit moved.
    const std::optional<QString> status =
        run({QStringLiteral("-C"), folder, QStringLiteral("status"), QStringLiteral("--porcelain=v1"),
             QStringLiteral("-b"), QStringLiteral("-z"), QStringLiteral("--untracked-files=all"),
             QStringLiteral("--ignore-submodules=dirty")},
            withoutFolderFilters(folder));
    if (!status)
        return std::nullopt;
    return parse(*status, prefix->trimmed(), QDir::cleanPath(folder));
}

} // namespace kestro::GitReader
