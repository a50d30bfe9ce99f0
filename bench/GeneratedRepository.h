#pragma once

// The generated git repository the file-side benchmarks work on: 100,000
// committed files, 1,000 at the top and 1,000 in each of 99 folders.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace kestro::bench {

constexpr int kFolders = 99;
constexpr int kFilesPerFolder = 1000;

inline bool git(const QString& dir, const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GIT_AUTHOR_NAME", "Bench");
    env.insert("GIT_AUTHOR_EMAIL", "bench@example.com");
    env.insert("GIT_COMMITTER_NAME", "Bench");
    env.insert("GIT_COMMITTER_EMAIL", "bench@example.com");
    p.setProcessEnvironment(env);
    p.start("/usr/bin/git", QStringList{"-C", dir} + arguments);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

inline void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

// The path of file `f` of folder `d` ("folder<d>"), or of the top for d < 0.
inline QString fileOf(const QString& repo, int d, int f) {
    return d < 0 ? QStringLiteral("%1/file%2.txt").arg(repo).arg(f)
                 : QStringLiteral("%1/folder%2/file%3.txt").arg(repo).arg(d).arg(f);
}

// Writes the files under `repo` and commits them on "main".
inline void generateRepository(const QString& repo) {
    QDir().mkpath(repo);
    for (int d = -1; d < kFolders; ++d) {
        if (d >= 0)
            QDir().mkpath(QStringLiteral("%1/folder%2").arg(repo).arg(d));
        for (int f = 0; f < kFilesPerFolder; ++f)
            writeFile(fileOf(repo, d, f), QByteArray::number(f));
    }
    const bool ok = git(repo, {"init", "-q", "-b", "main"}) && git(repo, {"add", "-A"}) &&
                    git(repo, {"commit", "-q", "-m", "files"});
    if (!ok)
        std::fprintf(stderr, "could not make the repository\n");
}

} // namespace kestro::bench
