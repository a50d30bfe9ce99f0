#include "files/views/EditorStyler.h"

#include "kit/FontSize.h"
#include "kit/Shades.h"
#include "kit/Theme.h"
#include "kit/Zoom.h"
#include "platform/ColorMath.h"
#include "platform/FixedFont.h"

#include <QFontDatabase>

#include <algorithm>

namespace kestro::EditorStyler {

namespace {

QFont systemFont(double pixels, QFont::Weight weight = QFont::Normal, bool italic = false) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    FontSize::apply(font, pixels);
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

QFont monospaced(double pixels) {
    QFont font = FixedFont::system();
    font.setStyleHint(QFont::Monospace);
    FontSize::apply(font, pixels);
    return font;
}

// The heading font of the theme, at the zoom of this look.
QFont headingFont(int level, double zoom) {
    QFont font = Theme::Typography::heading(level);
    font.setPointSizeF(font.pointSizeF() / Zoom::shared().level(Zoom::Area::editor) * zoom);
    return font;
}

QTextLayout::FormatRange range(qsizetype start, qsizetype length, const QTextCharFormat& format) {
    QTextLayout::FormatRange r;
    r.start = int(start);
    r.length = int(length);
    r.format = format;
    return r;
}

QTextCharFormat foreground(const QColor& colour) {
    QTextCharFormat f;
    f.setForeground(colour);
    return f;
}

// The formats of one Markdown token over [from, to) of it (token offsets),
// appended as ranges relative to the block.
void markdownFormats(const SyntaxToken& token, qsizetype clipFrom, qsizetype clipTo, qsizetype blockStart,
                     const Look& look, QList<QTextLayout::FormatRange>& out) {
    const double z = look.zoom;
    // Adds `format` over the token's characters [a, b), clipped to the block.
    auto add = [&](qsizetype a, qsizetype b, const QTextCharFormat& format) {
        const qsizetype from = std::max(token.range.location + a, clipFrom);
        const qsizetype to = std::min(token.range.location + b, clipTo);
        if (to > from)
            out.append(range(from - blockStart, to - from, format));
    };
    const qsizetype n = token.range.length;
    const QColor dim = tertiaryLabelColor(look.dark);
    QTextCharFormat f;
    switch (token.kind.kind) {
    case TokenKind::heading: {
        f.setFont(headingFont(token.kind.level, z), QTextCharFormat::FontPropertiesAll);
        const qsizetype marks = std::min<qsizetype>(token.kind.level + 1, n);
        QTextCharFormat marksFormat = f;
        marksFormat.setForeground(dim);
        add(0, marks, marksFormat);
        add(marks, n, f);
        return;
    }
    case TokenKind::strong:
    case TokenKind::emphasis: {
        const bool strong = token.kind.kind == TokenKind::strong;
        f.setFont(systemFont(15 * z, strong ? QFont::DemiBold : QFont::Normal, !strong),
                  QTextCharFormat::FontPropertiesAll);
        const qsizetype delimiter = strong ? 2 : 1;
        if (n >= 2 * delimiter + 1) {
            QTextCharFormat dimmed = f;
            dimmed.setForeground(dim);
            add(0, delimiter, dimmed);
            add(delimiter, n - delimiter, f);
            add(n - delimiter, n, dimmed);
        } else {
            add(0, n, f);
        }
        return;
    }
    case TokenKind::code:
        f.setFont(monospaced(15 * z - 1.5 * z), QTextCharFormat::FontPropertiesAll);
        f.setForeground(Theme::Syntax::string().resolve(look.dark));
        f.setBackground(Theme::Syntax::codeBackground().resolve(look.dark));
        add(0, n, f);
        return;
    case TokenKind::quote:
        f.setFont(systemFont(15 * z, QFont::Normal, true), QTextCharFormat::FontPropertiesAll);
        f.setForeground(secondaryLabelColor(look.dark));
        add(0, n, f);
        return;
    default:
        add(0, n, foreground(colour(token.kind, look.dark)));
        return;
    }
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

QFont baseFont(Language language, double zoom) {
    return language.isProse() ? systemFont(15 * zoom) : monospaced(13 * zoom);
}

double lineSpacing(Language language) { return language.isProse() ? 5 : 3; }
double paragraphSpacing(Language language) { return language.isProse() ? 6 : 0; }
double spacingBeforeHeading(int level) { return level <= 2 ? 10 : 6; }

QColor labelColor(bool dark) { return dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217); }
// The two greys are text (line numbers, Markdown's marks, quotes), so each
// reads at 4.5:1 at least, the dimmer one just that; the other stays
// clearly apart from it, at 6:1.
QColor secondaryLabelColor(bool dark) {
    return ColorMath::reaching(withAlpha(dark ? Qt::white : Qt::black, dark ? 0.55 : 0.5), Shades::textBackground(dark), 6);
}
QColor tertiaryLabelColor(bool dark) {
    return ColorMath::reaching(withAlpha(dark ? Qt::white : Qt::black, 0.26), Shades::textBackground(dark), 4.5);
}

QColor colour(TokenKind kind, bool dark) {
    switch (kind.kind) {
    case TokenKind::heading:
    case TokenKind::strong:
    case TokenKind::emphasis: return labelColor(dark);
    case TokenKind::keyword: return Theme::Syntax::keyword().resolve(dark);
    case TokenKind::type: return Theme::Syntax::type().resolve(dark);
    case TokenKind::function: return Theme::Syntax::function().resolve(dark);
    case TokenKind::string:
    case TokenKind::code: return Theme::Syntax::string().resolve(dark);
    case TokenKind::number: return Theme::Syntax::number().resolve(dark);
    case TokenKind::comment: return Theme::Syntax::comment().resolve(dark);
    case TokenKind::property: return Theme::Syntax::property().resolve(dark);
    case TokenKind::tag: return Theme::Syntax::tag().resolve(dark);
    case TokenKind::link:
    case TokenKind::marker: return Theme::Syntax::marker().resolve(dark);
    case TokenKind::quote: return secondaryLabelColor(dark);
    }
    return labelColor(dark);
}

QTextLayout::FormatRange misspelling(qsizetype start, qsizetype length, bool dark) {
    QTextCharFormat f;
    f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    f.setUnderlineColor(dark ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xE0, 0x2B, 0x2B));
    return range(start, length, f);
}

qsizetype firstTokenEndingAfter(const QList<SyntaxToken>& tokens, qsizetype position) {
    // Tokens never overlap, so their ends are sorted like their starts.
    const auto it = std::upper_bound(tokens.begin(), tokens.end(), position,
                                     [](qsizetype p, const SyntaxToken& t) { return p < t.range.end(); });
    return it - tokens.begin();
}

QList<QTextLayout::FormatRange> blockFormats(const QList<SyntaxToken>& tokens, qsizetype blockStart,
                                             qsizetype blockLength, const Look& look) {
    QList<QTextLayout::FormatRange> out;
    const qsizetype blockEnd = blockStart + blockLength;
    const bool markdown = look.language == Language::markdown;
    for (qsizetype i = firstTokenEndingAfter(tokens, blockStart); i < tokens.size(); ++i) {
        const SyntaxToken& t = tokens[i];
        if (t.range.location >= blockEnd)
            break;
        if (markdown) {
            markdownFormats(t, blockStart, blockEnd, blockStart, look, out);
        } else {
            const qsizetype from = std::max(t.range.location, blockStart);
            const qsizetype to = std::min(t.range.end(), blockEnd);
            out.append(range(from - blockStart, to - from, foreground(colour(t.kind, look.dark))));
        }
    }
    return out;
}

} // namespace kestro::EditorStyler
