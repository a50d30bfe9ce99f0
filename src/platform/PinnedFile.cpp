#include "platform/PinnedFile.h"

#include "platform/RegularFile.h"

#include <unistd.h>

namespace kestro {

std::unique_ptr<PinnedFile> PinnedFile::open(const QString& path) {
    const int fd = RegularFile::openForReading(path);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<PinnedFile>(new PinnedFile(fd));
}

PinnedFile::~PinnedFile() { ::close(m_fd); }

// The descriptor's own entry: opening it opens the file it holds, whatever
// now stands under the file's name.
QUrl PinnedFile::url() const { return QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(m_fd)); }

} // namespace kestro
