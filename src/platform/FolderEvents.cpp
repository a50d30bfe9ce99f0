#include "platform/FolderEvents.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <unistd.h>

namespace kestro {

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO
                           | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

FolderEvents::FolderEvents(QString folder, QObject* parent) : QObject(parent), m_folder(std::move(folder)) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        drain();
        Q_EMIT changed();
    });
    watch();
}

FolderEvents::~FolderEvents() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FolderEvents::watch() {
    if (m_watch >= 0 || m_fd < 0)
        return m_watch >= 0;
    m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(m_folder).constData(), kMask);
    return m_watch >= 0;
}

void FolderEvents::lose() {
    if (m_watch >= 0)
        ::inotify_rm_watch(m_fd, m_watch);
    m_watch = -1;
    m_unknown = true;
}

void FolderEvents::drain() {
    if (m_fd < 0)
        return;
    alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW)
                m_unknown = true;
            else if (event->wd != m_watch)
                continue; // a watch lost before: its last events are old news
            else if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
                lose();
            else if (event->len > 0)
                m_names.insert(QFile::decodeName(event->name));
        }
    }
}

std::optional<QSet<QString>> FolderEvents::take() {
    drain();
    QSet<QString> names = std::exchange(m_names, {});
    if (std::exchange(m_unknown, !isWatching()))
        return std::nullopt;
    return names;
}

} // namespace kestro
