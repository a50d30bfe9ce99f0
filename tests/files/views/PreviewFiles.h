#pragma once

#include "support/TestSupport.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <sys/stat.h>

namespace kestro::test {

// Small files of each previewed kind, made where a test wants them.
inline QString writePng(const TempHome& home, const QString& name, QSize size = {40, 30}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = home.file(name);
    image.save(path, "PNG");
    return path;
}

inline QString writePdf(const TempHome& home, const QString& name, int pages) {
    const QString path = home.file(name);
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i)
            writer.newPage();
        p.drawText(QPointF(200, 400), QStringLiteral("Page %1").arg(i + 1));
    }
    return path;
}

// A second of silence, 8 kHz mono 16-bit.
inline QString writeWav(const TempHome& home, const QString& name) {
    QByteArray samples(16000, '\0');
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples.size());
    out.writeRawData(samples.constData(), int(samples.size()));
    return home.write(name, bytes);
}

inline QString makeFifo(const TempHome& home, const QString& name) {
    const QString path = home.file(name);
    ::mkfifo(QFile::encodeName(path).constData(), 0600);
    return path;
}

} // namespace kestro::test
