/*
 * Keeps a random token in a file under the runtime folder, through which instances share it, and
 * compares candidates with it. value() reads the file, creating it when needed, and matches() goes
 * through value() on each call, so the file is the only state between them. takeFromEnvironment()
 * is separate: it holds a token handed to this process at its start.
 */
#include "platform/LinkToken.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestro::LinkToken {

namespace {

constexpr int kTokenBytes = 32;

QString tokenFolder() { return Paths::runtimeFolder() + QStringLiteral("/links"); }

// Accepts only what value() writes: 64 lowercase hex digits, with no line end.
bool isTokenText(const QByteArray& text) {
    if (text.size() != kTokenBytes * 2)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The token in the file, when the file is ours, a plain file of mode 0600
// and holds one.
std::optional<QString> readToken(const QByteArray& path) {
    const int fd = RegularFile::openForReading(QFile::decodeName(path), RegularFile::Links::Refuse);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // One byte more than a token, so that a longer file fails the length test instead of being cut
    // to fit.
    char buffer[kTokenBytes * 2 + 1];
    ssize_t got = -1;
    // Owner and mode are asked of the open descriptor, so they belong to the very file that is
    // read.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0600)
        got = ::pread(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    if (got < 0)
        return std::nullopt;
    const QByteArray text(buffer, got);
    if (!isTokenText(text))
        return std::nullopt;
    return QString::fromLatin1(text);
}

} // namespace

std::optional<QString> value() {
    const QString folder = tokenFolder();
    if (!Paths::ensureFolder(folder, 0700))
        return std::nullopt;
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/token"));
    if (auto token = readToken(path))
        return token;

    // Written whole under a temporary name, then linked to its name: the
    // link fails when another instance made the token first, and nobody
    // ever reads a half-written one.
    QByteArray text;
    // The added 0x100 keeps leading zeros: 5 becomes "105", and dropping the first digit leaves
    // "05".
    for (int i = 0; i < kTokenBytes; ++i)
        text += QByteArray::number(QRandomGenerator::system()->bounded(256) | 0x100, 16).mid(1);
    const QByteArray temporary = path + ".new." + QByteArray::number(::getpid());
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    // A short write or a failed sync means no link is made.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (written && ::link(temporary.constData(), path.constData()) != 0 && errno != EEXIST) {
        ::unlink(temporary.constData());
        return std::nullopt;
    }
    ::unlink(temporary.constData());
    // Reading back gives the loser of a race the winner's token. A file refused earlier is not
    // replaced, and ends here without a value.
    return readToken(path);
}

bool matches(const QString& candidate) {
    const auto token = value();
    if (!token || candidate.size() != token->size())
        return false;
    // Differences are gathered over the full length, so the time taken does not tell where the
    // first one is.
    char16_t difference = 0;
    for (qsizetype i = 0; i < candidate.size(); ++i)
        difference |= char16_t(candidate[i].unicode() ^ (*token)[i].unicode());
    return difference == 0;
}

QString takeFromEnvironment() {
    // Runs on the first call only, and later calls get the kept copy. Programs started after that
    // do not inherit the variable, so call this before starting any.
    static const QString given = [] {
        const QString token = qEnvironmentVariable(kVariable);
        qunsetenv(kVariable);
        return token;
    }();
    return given;
}

} // namespace kestro::LinkToken
