/*
 * Builds and reads icon containers in memory. Writing goes over the images once, filling the table
 * of contents and the body side by side, and joins them when both sizes are known. Reading steps
 * from entry to entry by their stored lengths and takes nothing from the table, so a file without
 * one reads as well.
 */
#include "platform/Icns.h"

#include <QtEndian>

namespace kestro::Icns {

namespace {

void appendLength(QByteArray& out, quint32 length) {
    char bytes[4];
    qToBigEndian(length, bytes);
    out.append(bytes, 4);
}

} // namespace

QByteArray typeFor(int pixels, int scale) {
    struct Row {
        int pixels;
        int scale;
        const char* type;
    };
    static constexpr Row rows[] = {
        {16, 1, "icp4"},  {32, 2, "ic11"},  {32, 1, "icp5"},  {64, 2, "ic12"},  {128, 1, "ic07"},
        {256, 2, "ic13"}, {256, 1, "ic08"}, {512, 2, "ic14"}, {512, 1, "ic09"}, {1024, 2, "ic10"},
    };
    // The pixel count alone does not decide: 32 is "icp5" at scale 1 but "ic11" at scale 2.
    for (const Row& r : rows)
        if (r.pixels == pixels && r.scale == scale)
            return QByteArray(r.type);
    return {};
}

QByteArray pack(const QList<Image>& images) {
    QByteArray toc("TOC ");
    // The table's own header plus 8 bytes per image, so two images give 24.
    appendLength(toc, quint32(8 + 8 * images.size()));
    QByteArray body;
    for (const Image& image : images) {
        // Cut or padded to four bytes, because the length field must follow at a fixed offset.
        toc.append(image.type.left(4).leftJustified(4, ' '));
        appendLength(toc, quint32(8 + image.png.size()));
        body.append(image.type.left(4).leftJustified(4, ' '));
        appendLength(body, quint32(8 + image.png.size()));
        body.append(image.png);
    }
    QByteArray out("icns");
    appendLength(out, quint32(8 + toc.size() + body.size()));
    out.append(toc);
    out.append(body);
    return out;
}

Expected<QList<Image>> unpack(const QByteArray& data) {
    using Result = Expected<QList<Image>>;
    if (data.size() < 8 || !data.startsWith("icns"))
        return Result::failure(QStringLiteral("not an icon file"));
    const quint32 total = qFromBigEndian<quint32>(data.constData() + 4);
    if (total != quint32(data.size()))
        return Result::failure(QStringLiteral("the icon file’s length is wrong"));
    QList<Image> images;
    qsizetype at = 8;
    while (at < data.size()) {
        if (data.size() - at < 8)
            return Result::failure(QStringLiteral("an icon entry is cut short"));
        const QByteArray type = data.mid(at, 4);
        const quint32 length = qFromBigEndian<quint32>(data.constData() + at + 4);
        // A length counts its own 8-byte header; accepting 0 would leave the loop standing still.
        if (length < 8 || length > quint32(data.size() - at))
            return Result::failure(QStringLiteral("an icon entry runs past the end"));
        if (type != "TOC ")
            images.append({type, data.mid(at + 8, length - 8)});
        at += length;
    }
    return images;
}

} // namespace kestro::Icns
