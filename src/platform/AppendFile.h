#pragma once

#include <QByteArray>
#include <QString>

namespace kestro {

// Appends `bytes` to the file at `path` with one write to a file opened for
// appending (created when missing), so that processes appending at the same
// moment each leave their piece whole at the end. False when the file
// cannot be opened or the write fails or falls short.
bool appendWhole(const QString& path, const QByteArray& bytes);

} // namespace kestro
