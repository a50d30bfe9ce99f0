#pragma once

#include "chat/ChatFileLinks.h"
#include "chat/views/StyledText.h"

#include <QStringView>

class QWidget;

namespace kestro::ChatInline {

// The styled text of the inline markdown `text`, shown at `size` logical
// pixels (z applied) in `view`, whose font it takes where a run has none of
// its own: emphasis in italics, strong emphasis in bold, strikethrough
// struck out, links in the tint; code runs in the fixed-width font at 0.9
// of the size on the primary colour at opacity 0.07. Inline code that names
// a file of `folder` links to that file once `links` has confirmed it;
// `pending`, when given, tells whether an answer is still to come.
StyledText attributed(QStringView text, double size, const QString& folder, const QWidget* view,
                      ChatFileLinks& links = ChatFileLinks::shared(), bool* pending = nullptr);

} // namespace kestro::ChatInline
