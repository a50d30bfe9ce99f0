/*
 * Decides whether inline code in a reply names a file that can be linked. linkCandidate() tests
 * the text and builds a path, and fileURL() asks the probe only about a path that passed, so
 * ordinary code costs no file access. Of the probe's three answers (nothing there, a file, a
 * folder) only the file becomes a link.
 */
#include "chat/ChatInline.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace kestro::ChatInline {

namespace {

bool isWhitespace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

qsizetype characterCount(QStringView text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// The length of `text` without a trailing ":digits" or ":digits:digits".
qsizetype withoutLocation(QStringView text) {
    // Drops one ":digits" ending, or returns `end` unchanged. Applied twice, "main.cpp:12:5" goes
    // from 13 to 11 to 8 characters, leaving "main.cpp".
    const auto strip = [&](qsizetype end) -> qsizetype {
        qsizetype i = end;
        while (i > 0 && text[i - 1].isDigit())
            --i;
        return i < end && i > 0 && text[i - 1] == u':' ? i - 1 : end;
    };
    const qsizetype once = strip(text.size());
    if (once == text.size())
        return once;
    const qsizetype twice = strip(once);
    return twice;
}

} // namespace

std::optional<bool> probeFileSystem(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.isDir();
}

std::optional<QString> linkCandidate(QStringView code, const QString& folder) {
    qsizetype begin = 0, end = code.size();
    while (begin < end && isWhitespace(code[begin]))
        ++begin;
    while (end > begin && isWhitespace(code[end - 1]))
        --end;
    const QStringView text = code.mid(begin, end - begin);
    if (text.isEmpty() || text.contains(u' '))
        return std::nullopt;
    if (!text.contains(u'.') && !text.contains(u'/'))
        return std::nullopt;
    // Graphemes never outnumber code units, so the slower count runs only for text that could be
    // too long.
    if (text.size() > 299 && characterCount(text) > 299)
        return std::nullopt;
    const QStringView path = text.left(withoutLocation(text));
    if (path.startsWith(u'/'))
        return path.toString();
    if (folder.isEmpty())
        return std::nullopt;
    return folder.endsWith(u'/') ? folder + path.toString() : folder + u'/' + path.toString();
}

std::optional<QUrl> fileURL(QStringView code, const QString& folder, const Probe& probe) {
    // Without a folder nothing is linked, not even an absolute path, which linkCandidate() alone
    // would accept.
    if (folder.isEmpty())
        return std::nullopt;
    const std::optional<QString> path = linkCandidate(code, folder);
    if (!path)
        return std::nullopt;
    const std::optional<bool> isFolder = probe(*path);
    if (!isFolder || *isFolder)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

} // namespace kestro::ChatInline
