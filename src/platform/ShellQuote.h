#pragma once

#include <QString>

namespace kestro::ShellQuote {

// `text` as one single-quoted word of POSIX shell text: wrapped in single
// quotes, each single quote inside written as '\'' (close, escaped quote,
// reopen). The shell reads it back as exactly `text`.
QString quoted(const QString& text);

} // namespace kestro::ShellQuote
