#pragma once

#include <QWidget>

namespace kestro {

// A piece of a tool card's header: one line of text, cut in the middle when
// the row has no room for it. Secondary or primary text, code on a faint
// chip in the fixed-width font, or a count of added (green) or removed
// (red) lines. Screen readers read its text.
class HeaderText : public QWidget {
    Q_OBJECT
public:
    enum class Style { secondary, primary, chip, added, removed };

    HeaderText(QWidget* parent, Style style);

    void setText(const QString& text);
    const QString& text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyScale();
    QMargins padding() const;
    QColor color() const;

    Style m_style;
    QString m_text;
};

} // namespace kestro
