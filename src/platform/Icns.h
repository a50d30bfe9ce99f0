#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QList>

namespace kestro::Icns {

// One image of an icon file: a four-letter type code ("ic07", "icp4" ...)
// and its PNG bytes.
struct Image {
    QByteArray type;
    QByteArray png;
    bool operator==(const Image&) const = default;
};

// The type code for a square PNG of `pixels` at `scale` (1 or 2), as the
// ten sizes of an icon set use them; empty for any other size.
QByteArray typeFor(int pixels, int scale);

// An icon file: "icns", the total length, a table of contents, then each
// image as its type code, its length (header included) and its bytes.
// Lengths are 32-bit big-endian.
QByteArray pack(const QList<Image>& images);

// Reads an icon file back; the table of contents is skipped. Fails on a
// wrong magic or a length that runs past the end.
Expected<QList<Image>> unpack(const QByteArray& data);

} // namespace kestro::Icns
