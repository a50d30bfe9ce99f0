#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

namespace kestro {

// A text with runs of font, colour, background and link, built with
// QTextCharFormat from the chat's parsers: never from markup that Qt would
// interpret. A link is a format with its anchor set and the target in its
// anchor href. The text may hold line feeds.
struct StyledText {
    QString text;
    QList<QTextLayout::FormatRange> formats;

    bool operator==(const StyledText&) const = default;
};

} // namespace kestro
