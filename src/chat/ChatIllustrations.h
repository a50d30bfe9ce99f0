#pragma once

#include "chat/ChatMedia.h"
#include "platform/Expected.h"

#include <QString>
#include <QUrl>

namespace kestro::ChatIllustrations {

// Inline illustrations and SVG files become whole HTML documents in the
// chat's own look (transparent, following light and dark, 14-pixel system
// text, 12 pixels of padding; an SVG centred and scaled to the width), each
// stored once in a cache folder under a name made from its content, so the
// same illustration in any message of any chat is one file. Files are never
// rewritten or removed; what stands at a name is trusted.

// Markup of kind html that is already a document (it starts with a doctype
// or an html tag, in any case) is only trimmed; everything else is trimmed
// and wrapped. Pure.
QString document(const QString& markup, ChatMedia::Kind kind);

// The markup of an SVG on the web: one image element on its address.
QString imageMarkup(const QUrl& url);

// <support folder>/Illustrations; owner-only, as the documents carry what the
// agent wrote.
QString folder();

// The file URL of the markup's cached document, written (atomically, owner
// only) when it is not there yet. A failure names what could not be done.
// Touches the file system: call it off the main thread.
Expected<QUrl> file(const QString& markup, ChatMedia::Kind kind);

} // namespace kestro::ChatIllustrations
