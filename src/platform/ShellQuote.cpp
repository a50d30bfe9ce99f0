#include "platform/ShellQuote.h"

namespace kestro::ShellQuote {

QString quoted(const QString& text) {
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + inner + u'\'';
}

} // namespace kestro::ShellQuote
