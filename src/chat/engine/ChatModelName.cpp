/*
 * Builds a readable model name from a hyphenated identifier by dropping decoration, capitalising
 * the first remaining piece and collecting the short numbers that directly follow it.
 */
#include "chat/engine/ChatModelName.h"

#include <QStringList>

namespace kestro::ChatProtocol {

namespace {

bool isDecimalInteger(const QString& s) {
    qsizetype i = (s.startsWith(u'+') || s.startsWith(u'-')) ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9')
            return false;
    }
    return true;
}

} // namespace

QString displayName(const QString& model) {
    const qsizetype bracket = model.indexOf(u'[');
    const QString base = bracket < 0 ? model : model.left(bracket);
    QStringList pieces = base.split(u'-', Qt::SkipEmptyParts);
    if (!pieces.isEmpty() && pieces.first() == QLatin1StringView("claude"))
        pieces.removeFirst();
    // Identifiers such as "claude" or "[x]" leave no piece, so the whole input is returned; past
    // this point the first piece has at least one character to capitalise.
    if (pieces.isEmpty())
        return model;
    QString family = pieces.first();
    family[0] = family[0].toUpper();
    QStringList version;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        // The length limit keeps a date out of the version: in "opus-4-1-20250805" the pieces 4
        // and 1 are taken and the eight digits end the loop.
        if (piece.isEmpty() || piece.size() > 2 || !isDecimalInteger(piece))
            break;
        version.append(piece);
    }
    if (version.isEmpty())
        return family;
    return family + u' ' + version.join(u'.');
}

} // namespace kestro::ChatProtocol
