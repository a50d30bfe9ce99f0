#include "platform/Uuid.h"

namespace kestro::Uuid {

std::optional<QUuid> parse(const QString& text) {
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool hyphenSlot = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphenSlot ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString lowercase(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toLower(); }

QString uppercase(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

} // namespace kestro::Uuid
