#pragma once

#include "files/FileKind.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace kestro {

// An open PDF whose pages any thread may render, one at a time.
class PdfFile {
public:
    virtual ~PdfFile() = default;
    // None when the file is no PDF that can be read, with why in `problem`
    // when given. Any thread.
    static std::shared_ptr<PdfFile> open(const QString& path, QString* problem = nullptr);
    int pageCount() const { return int(m_pageSizes.size()); }
    // In points.
    const QList<QSizeF>& pageSizes() const { return m_pageSizes; }
    // A null image for a page out of range or an empty size.
    virtual QImage render(int page, const QSize& pixels) = 0;

protected:
    QList<QSizeF> m_pageSizes;
};

// What a preview shows of one file, read off the main thread.
struct PreviewSource {
    enum class Kind { none, image, pdf, media, font };
    Kind kind = Kind::none;
    QString path;
    // image: one frame, or every frame of an animation with its delay in ms
    QList<QImage> frames;
    QList<int> delays;
    // pdf
    std::shared_ptr<PdfFile> pdf;
    // font: the file's bytes
    QByteArray fontData;
    // none: why the file cannot be shown, in a sentence for the user
    QString problem;
};

namespace PreviewLoad {

// The largest side an image is decoded at; larger images are scaled down as
// they are read.
constexpr int kMaxImageSide = 4096;

// Opens `path` for reading only when it is a regular file (never blocking on
// a FIFO or a device); the descriptor, or none.
std::optional<int> openRegularFile(const QString& path);

// Reads what a preview of `kind` needs. Blocking: run it off the main thread.
// A file that is no regular file, or that cannot be read as its kind, gives
// the kind `none` and the reason. Once `cancelled` is set (the preview is
// gone or shows another file), decoding an image stops at its next read and
// gives `none`.
PreviewSource load(const QString& path, FileKind::Kind kind, const std::atomic<bool>* cancelled = nullptr);

} // namespace PreviewLoad

} // namespace kestro
