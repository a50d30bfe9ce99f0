#include "platform/KeyNames.h"

namespace kestro::KeyNames {

namespace {
bool isModifier(QChar c) {
    return c == QChar(0x2318) || c == QChar(0x2303) || c == QChar(0x2325) || c == QChar(0x21E7);
}
} // namespace

QString visible(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isModifier(text.at(i))) {
            out.append(text.at(i++));
            continue;
        }
        bool ctrl = false, alt = false, shift = false;
        while (i < text.size() && isModifier(text.at(i))) {
            const QChar c = text.at(i++);
            if (c == QChar(0x2325))
                alt = true;
            else if (c == QChar(0x21E7))
                shift = true;
            else
                ctrl = true;
        }
        if (ctrl)
            out += QStringLiteral("Ctrl+");
        if (alt)
            out += QStringLiteral("Alt+");
        if (shift)
            out += QStringLiteral("Shift+");
    }
    return out;
}

} // namespace kestro::KeyNames
