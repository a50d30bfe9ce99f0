#include "platform/AppendFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestro {

bool appendWhole(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return false;
    ssize_t written;
    do
        written = ::write(fd, bytes.constData(), std::size_t(bytes.size()));
    while (written < 0 && errno == EINTR);
    const bool closed = ::close(fd) == 0;
    return written == bytes.size() && closed;
}

} // namespace kestro
