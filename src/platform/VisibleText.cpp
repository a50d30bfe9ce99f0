#include "platform/VisibleText.h"

#include <QList>

#include <algorithm>

namespace kestro::VisibleText {

bool isHidden(char32_t code) {
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool hasHidden(const QString& text) {
    for (const char32_t code : text.toUcs4())
        if (isHidden(code))
            return true;
    return false;
}

QString escaped(const QString& text) {
    if (!hasHidden(text))
        return text;
    QString shown;
    shown.reserve(text.size() + 16);
    for (const char32_t code : text.toUcs4()) {
        if (isHidden(code))
            shown += QStringLiteral("<U+%1>").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += QString::fromUcs4(&code, 1);
    }
    return shown;
}

QString isolated(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

QString fileName(const QString& text) {
    const bool steers = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t code = c.unicode();
        return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
               (code >= 0x2066 && code <= 0x2069);
    });
    return steers ? name(text) : text;
}

} // namespace kestro::VisibleText
