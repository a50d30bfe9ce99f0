#pragma once

#include <QString>
#include <QUrl>

#include <memory>

namespace kestro {

// A regular file held open, for a program that takes a file by its address
// (a media backend): the address it is handed opens the very file that was
// checked, so a FIFO or a device put in its place by name afterwards never
// reaches that program. Closed when destroyed.
class PinnedFile {
public:
    // The regular file at `path`, held open (the open never waits); none
    // when nothing is there or it is not a regular file.
    static std::unique_ptr<PinnedFile> open(const QString& path);
    ~PinnedFile();
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;

    // An address that opens the held file.
    QUrl url() const;

private:
    explicit PinnedFile(int fd) : m_fd(fd) {}

    int m_fd;
};

} // namespace kestro
