/*
 * Turns inline markdown into its display text and a list of format ranges for a text layout.
 * parse() yields the text and its runs; the loop translates each run that needs a look of its own
 * and asks `links` whether unlinked code names a file. An answer not yet known leaves the code
 * unlinked and raises `pending`, so the caller can build the text again later.
 */
#include "chat/views/ChatInlineText.h"

#include "chat/ChatInline.h"
#include "chat/views/ChatStyle.h"
#include "kit/FontSize.h"
#include "platform/FixedFont.h"


namespace kestro::ChatInline {

StyledText attributed(QStringView text, double size, const QString& folder, const QWidget* view,
                      ChatFileLinks& links, bool* pending) {
    const Markup markup = parse(text);
    StyledText styled{markup.text, {}};
    // Cleared up front because the loop only ever sets it to true.
    if (pending)
        *pending = false;
    const QFont code = FontSize::sized(FixedFont::system(), 0.9 * size);
    const QColor codeBackground = ChatStyle::withAlpha(ChatStyle::primary(view), 0.07);
    const QColor linkColor = ChatStyle::link(view);
    for (const Run& run : markup.runs) {
        QString link = run.link;
        if (run.code && link.isEmpty() && !folder.isEmpty()) {
            const ChatFileLinks::Answer answer = links.link(QStringView(markup.text).mid(run.start, run.length), folder);
            if (!answer.known && pending)
                *pending = true;
            if (answer.url)
                link = answer.url->toString();
        }
        // Tested after the file lookup, which may have added a link. A run with nothing special
        // gets no range and keeps the view's font.
        if (!run.code && !run.emphasized && !run.strong && !run.strikethrough && link.isEmpty())
            continue;
        QTextLayout::FormatRange range;
        // Positions count in markup.text, the text returned, not in the markdown passed in.
        range.start = int(run.start);
        range.length = int(run.length);
        QTextCharFormat& format = range.format;
        if (run.code) {
            format.setFontFamilies(QStringList{code.family()});
            format.setFontFixedPitch(true);
            format.setFontPointSize(code.pointSizeF());
            format.setBackground(codeBackground);
        }
        if (run.emphasized)
            format.setFontItalic(true);
        if (run.strong)
            format.setFontWeight(QFont::Bold);
        if (run.strikethrough)
            format.setFontStrikeOut(true);
        if (!link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(link);
            format.setForeground(linkColor);
        }
        styled.formats.append(range);
    }
    return styled;
}

} // namespace kestro::ChatInline
