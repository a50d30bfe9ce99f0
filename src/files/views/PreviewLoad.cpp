/*
 * Reads one file into a PreviewSource, with blocking calls meant for a worker thread. load opens
 * the path once, makes sure it is a regular file and hands that descriptor to the image, PDF or
 * font branch; for movies and audio it sets only the kind and leaves the reading to whoever gets
 * the path. The kind stays none until a branch has content to show, so the caller can tell failure
 * from the kind alone. The descriptor is closed when load returns.
 */
#include "files/views/PreviewLoad.h"

#include "files/views/FontPreview.h"
#include "platform/MediaParts.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestro {

namespace {

// Frames of an animation are kept only while they fit in this many bytes.
constexpr qint64 kMaxAnimationBytes = 256ll << 20;
constexpr qint64 kMaxFontBytes = 64ll << 20;

// A regular file's descriptor, closed with the holder.
struct Descriptor {
    // Keep one holder per descriptor: a copy would close the same number a second time.
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    // The path another reader may open for exactly this file.
    QString procPath() const { return QStringLiteral("/proc/self/fd/%1").arg(fd); }
};

// A file whose reads fail once `cancelled` is set, so that a decoder
// working through a large image gives up within one buffer.
class CancellableFile : public QFile {
public:
    // The flag is borrowed and has to outlive the file; with null, reads are never cancelled.
    explicit CancellableFile(const std::atomic<bool>* cancelled) : m_cancelled(cancelled) {}
    bool isCancelled() const { return m_cancelled && m_cancelled->load(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        return isCancelled() ? -1 : QFile::readData(data, maxSize);
    }

private:
    const std::atomic<bool>* m_cancelled;
};

void readImage(PreviewSource& source, int fd, const QString& suffix, const std::atomic<bool>* cancelled) {
    CancellableFile file(cancelled);
    // The handle stays open when the file goes, because the Descriptor in load closes it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return;
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        // Content sniffing failed; the extension may still name the format.
        file.seek(0);
        reader.setDevice(&file);
        reader.setFormat(suffix.toLatin1());
    }
    const QSize size = reader.size();
    // The size is known before decoding, so the limit is applied while reading: 8192 x 2048 comes
    // out as 4096 x 1024.
    if (size.isValid() && (size.width() > PreviewLoad::kMaxImageSide || size.height() > PreviewLoad::kMaxImageSide))
        reader.setScaledSize(size.scaled(PreviewLoad::kMaxImageSide, PreviewLoad::kMaxImageSide, Qt::KeepAspectRatio));
    // A count of 0 means the format can't tell, so only a count of exactly 1 rules out an
    // animation.
    const bool animated = reader.supportsAnimation() && reader.imageCount() != 1;
    qint64 bytes = 0;
    while (!file.isCancelled()) {
        QImage frame = reader.read();
        if (frame.isNull())
            break;
        bytes += frame.sizeInBytes();
        // The first frame is kept whatever its size. After it, 1920 x 1080 frames at four bytes a
        // pixel take 8,294,400 bytes each, so 32 fit and the 33rd ends the list.
        if (!source.frames.isEmpty() && bytes > kMaxAnimationBytes)
            break;
        source.frames << frame;
        // The floor of 20 ms keeps a frame with a delay of 0 from restarting the timer without
        // pause.
        source.delays << std::max(reader.nextImageDelay(), 20);
        if (!animated)
            break;
    }
    // Frames decoded before the cancel are dropped, so the kind stays none.
    if (file.isCancelled()) {
        source.frames.clear();
        source.delays.clear();
    }
    if (source.frames.size() == 1)
        source.delays.clear();
    if (!source.frames.isEmpty())
        source.kind = PreviewSource::Kind::image;
}

} // namespace

std::shared_ptr<PdfFile> PdfFile::open(const QString& path, QString* problem) {
    return MediaParts::get().openPdf(path, problem);
}

namespace PreviewLoad {

std::optional<int> openRegularFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before its type can
    // be checked.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    // The check is made on the open descriptor, not the path, so it holds for the very file that
    // is read later. On success the caller owns the descriptor.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // Regular files never block; reads below want the ordinary mode.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

PreviewSource load(const QString& path, FileKind::Kind kind, const std::atomic<bool>* cancelled) {
    PreviewSource source;
    source.path = path;
    const auto fd = openRegularFile(path);
    if (!fd) {
        source.problem = QFileInfo::exists(path) && !QFileInfo(path).isFile()
                             ? QStringLiteral("Only a regular file can be previewed.")
                             : QStringLiteral("The file can’t be read.");
        return source;
    }
    Descriptor descriptor{*fd};
    switch (kind) {
    case FileKind::image:
        readImage(source, descriptor.fd, QFileInfo(path).suffix().toLower(), cancelled);
        if (source.kind == PreviewSource::Kind::none)
            source.problem = QStringLiteral("This image is damaged or in a format that can’t be shown.");
        break;
    case FileKind::pdf:
        if ((source.pdf = PdfFile::open(descriptor.procPath(), &source.problem)))
            source.kind = PreviewSource::Kind::pdf;
        break;
    case FileKind::movie:
    case FileKind::audio:
        source.kind = PreviewSource::Kind::media;
        break;
    case FileKind::font: {
        QFile file;
        if (file.open(descriptor.fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) && file.size() <= kMaxFontBytes)
            source.fontData = file.readAll();
        if (!source.fontData.isEmpty())
            source.kind = PreviewSource::Kind::font;
        else
            source.problem = FontPreview::unreadable();
        break;
    }
    default:
        source.problem = QStringLiteral("This kind of file can’t be previewed.");
        break;
    }
    return source;
}

} // namespace PreviewLoad

} // namespace kestro
