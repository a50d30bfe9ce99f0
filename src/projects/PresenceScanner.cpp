#include "projects/PresenceScanner.h"

#include "platform/ProcessInspector.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace kestro::PresenceScanner {

namespace {

// A whole decimal number with an optional sign and nothing else.
template <typename Int>
std::optional<Int> strictNumber(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    const bool negative = *begin == '-';
    if (*begin == '+' || *begin == '-')
        ++begin;
    if (begin == end || *begin < '0' || *begin > '9')
        return std::nullopt;
    // Parsed as the magnitude's negative, which also holds the smallest value.
    Int value = 0;
    for (const char* p = begin; p != end; ++p) {
        if (*p < '0' || *p > '9')
            return std::nullopt;
        const Int digit = *p - '0';
        if (value < (std::numeric_limits<Int>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == std::numeric_limits<Int>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

void addPort(QList<qint64>& ports, qint64 port) {
    const auto at = std::lower_bound(ports.begin(), ports.end(), port);
    if (at == ports.end() || *at != port)
        ports.insert(at, port);
}

// The listening TCP sockets of one address family, inode to port, asked of
// the kernel's socket diagnostics over netlink (much quicker than reading
// its tables as text, which walks every bucket of the connection table).
// False when the kernel does not answer.
bool askListening(int family, QHash<quint64, qint64>& inodes, const QDeadlineTimer& deadline) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return false;
    timeval wait{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = static_cast<quint8>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1u << 10; // TCP_LISTEN
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        ::close(fd);
        return false;
    }
    alignas(nlmsghdr) char buffer[32768];
    bool done = false;
    bool ok = true;
    while (!done && ok && !deadline.hasExpired()) {
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        if (received <= 0) {
            ok = false;
            break;
        }
        int left = static_cast<int>(received);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (header->nlmsg_type == NLMSG_ERROR) {
                ok = false;
                break;
            }
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            if (socket->idiag_inode != 0)
                inodes.insert(socket->idiag_inode, ntohs(socket->id.idiag_sport));
        }
    }
    ::close(fd);
    return done && ok;
}

// The listening sockets of the kernel's tables: inode to port. None when no
// table can be read.
std::optional<QHash<quint64, qint64>> listeningInodes(const QStringList& tables) {
    bool readAny = false;
    QHash<quint64, qint64> inodes;
    for (const QString& table : tables) {
        QFile file(table);
        // Not through RegularFile: the kernel's tables in /proc, never a FIFO.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        readAny = true;
        // The first line names the columns.
        file.readLine();
        while (!file.atEnd()) {
            // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ..."
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 10 || fields.at(3) != "0A")
                continue;
            const QByteArray& local = fields.at(1);
            const qsizetype colon = local.lastIndexOf(':');
            bool portOk = false;
            bool inodeOk = false;
            const qint64 port = local.mid(colon + 1).toLongLong(&portOk, 16);
            const quint64 inode = fields.at(9).toULongLong(&inodeOk);
            if (colon > 0 && portOk && inodeOk && inode != 0)
                inodes.insert(inode, port);
        }
    }
    if (!readAny)
        return std::nullopt;
    return inodes;
}

// The ports of the listening sockets that `pid` holds, found through the
// "socket:[inode]" links of its open files. A process that ended meanwhile,
// or whose files are not ours to see, holds none.
void addListeningPorts(pid_t pid, const QHash<quint64, qint64>& inodes, QList<qint64>& ports) {
    char folder[64];
    std::snprintf(folder, sizeof folder, "/proc/%d/fd", pid);
    const int folderFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return;
    }
    static constexpr char prefix[] = "socket:[";
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[64];
        const ssize_t length = ::readlinkat(folderFd, entry->d_name, target, sizeof target - 1);
        if (length <= static_cast<ssize_t>(sizeof prefix) || std::memcmp(target, prefix, sizeof prefix - 1) != 0)
            continue;
        quint64 inode = 0;
        const auto [end, error] = std::from_chars(target + sizeof prefix - 1, target + length, inode);
        if (error != std::errc() || end == target + length || *end != ']')
            continue;
        if (const auto found = inodes.constFind(inode); found != inodes.cend())
            addPort(ports, *found);
    }
    ::closedir(dir);
}

// The listing program's pairs; none when it cannot start. A listing that
// runs too long is killed and what it printed so far is used.
QList<ListingPair> listedPairs(const Options& options, const QDeadlineTimer& deadline) {
    QProcess listing;
    listing.setStandardErrorFile(QProcess::nullDevice());
    listing.start(options.listingProgram, {QStringLiteral("-nP"), QStringLiteral("-iTCP"),
                                           QStringLiteral("-sTCP:LISTEN"), QStringLiteral("-F"), QStringLiteral("pn")});
    if (!listing.waitForStarted(options.listingTimeoutMs))
        return {};
    const qint64 limit = std::min<qint64>(options.listingTimeoutMs, std::max<qint64>(deadline.remainingTime(), 0));
    if (!listing.waitForFinished(static_cast<int>(limit))) {
        listing.kill();
        listing.waitForFinished(1000);
    }
    return parseLsof(QString::fromUtf8(listing.readAllStandardOutput()));
}

} // namespace

bool isClaudeName(const QString& name) {
    return name == QLatin1String("claude") || name == QLatin1String("claude.exe");
}

QList<ListingPair> parseLsof(const QString& text) {
    QList<ListingPair> pairs;
    std::optional<qint32> current;
    for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'p')) {
            current = strictNumber<qint32>(line.mid(1));
        } else if (line.startsWith(u'n') && current) {
            const qsizetype colon = line.lastIndexOf(u':');
            if (colon < 0)
                continue;
            if (const auto port = strictNumber<qint64>(line.mid(colon + 1)))
                pairs.append({*current, *port});
        }
    }
    return pairs;
}

QMap<QString, ProjectPresence> scan(const QStringList& projects, const Options& options) {
    QMap<QString, ProjectPresence> result;
    if (projects.isEmpty())
        return result;
    const QDeadlineTimer deadline(options.deadlineMs);

    // Working folders come from the kernel with links resolved, so each
    // project is also matched by its real path. Folders are compared as the
    // kernel's bytes.
    QList<QByteArray> given, real;
    for (const QString& project : projects) {
        given.append(QFile::encodeName(project));
        const QByteArray resolved = QFile::encodeName(QFileInfo(project).canonicalFilePath());
        real.append(resolved == given.last() ? QByteArray() : resolved);
    }
    const auto inside = [](std::string_view folder, const QByteArray& project) {
        return !project.isEmpty() && folder.starts_with(std::string_view(project.constData(), project.size()))
            && (folder.size() == static_cast<size_t>(project.size()) || folder[project.size()] == '/');
    };
    const auto projectOf = [&](pid_t pid) -> const QString* {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/%d/cwd", pid);
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(link, buffer, sizeof buffer);
        if (length < 1 || length >= static_cast<ssize_t>(sizeof buffer))
            return nullptr;
        const std::string_view folder(buffer, static_cast<size_t>(length));
        for (qsizetype i = 0; i < projects.size(); ++i) {
            if (inside(folder, given.at(i)) || inside(folder, real.at(i)))
                return &projects.at(i);
        }
        return nullptr;
    };

    // One look at each process's working folder decides whether its name
    // and its sockets matter at all; most processes work in no project.
    std::optional<QHash<quint64, qint64>> inodes;
    if (options.askKernel) {
        QHash<quint64, qint64> asked;
        if (askListening(AF_INET, asked, deadline) && askListening(AF_INET6, asked, deadline))
            inodes = std::move(asked);
    }
    if (!inodes)
        inodes = listeningInodes(options.socketTables);
    for (const pid_t pid : ProcessInspector::allPIDs()) {
        if (deadline.hasExpired())
            return result;
        const QString* project = projectOf(pid);
        if (!project)
            continue;
        const auto name = ProcessInspector::name(pid);
        const bool claude = name && isClaudeName(*name);
        QList<qint64> ports;
        if (inodes && !inodes->isEmpty())
            addListeningPorts(pid, *inodes, ports);
        if (!claude && ports.isEmpty())
            continue;
        ProjectPresence& presence = result[*project];
        presence.claudes += claude ? 1 : 0;
        for (const qint64 port : ports)
            addPort(presence.ports, port);
    }
    if (inodes)
        return result;

    QHash<qint32, const QString*> projectOfPid;
    for (const ListingPair& pair : listedPairs(options, deadline)) {
        if (deadline.hasExpired())
            break;
        auto known = projectOfPid.find(pair.pid);
        if (known == projectOfPid.end())
            known = projectOfPid.insert(pair.pid, projectOf(pair.pid));
        if (*known)
            addPort(result[**known].ports, pair.port);
    }
    return result;
}

} // namespace kestro::PresenceScanner
