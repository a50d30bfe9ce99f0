#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace kestro {

// A label that shows `text` as plain text (never as markup) in `font` and
// `color`.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

} // namespace kestro
