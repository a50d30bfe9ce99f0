#pragma once

#include <QPointer>
#include <QWidget>

namespace kestro {

class KestroTextView;

// The line numbers beside a code document's text, in the text view's left
// margin: the number of each line beside its first row, right-aligned, the
// caret's line in a stronger grey. A line is a block of the text document
// (its lines end at line feeds, and at paragraph separators, which the
// document turns into line breaks). Only the visible lines are drawn.
class LineNumberGutter : public QWidget {
    Q_OBJECT
public:
    LineNumberGutter(KestroTextView* textView, bool dark, double zoom);

    // Re-measures the width: room for the digits of the last line number
    // (at least three) plus 28; a change of half a pixel or less is ignored.
    // `lines` is the text's line count, when not the text view's.
    void updateThickness(int lines = -1);
    // Keeps room for at least this many lines' numbers (a text whose start
    // is shown while the rest loads); 0 for none.
    void setMinimumLines(int lines) { m_minimumLines = lines; }
    int thickness() const { return m_thickness; }
    void setLook(bool dark, double zoom);

    // The numbers drawn last time, with whether each was the caret's line
    // (tests).
    struct Label {
        int number;
        bool current;
        int top;
    };
    const QList<Label>& lastLabels() const { return m_labels; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFont numberFont() const;
    void place();

    QPointer<KestroTextView> m_textView;
    bool m_dark = false;
    double m_zoom = 1.0;
    int m_thickness = 44;
    int m_minimumLines = 0;
    // The block holding the caret when it last moved.
    int m_caretBlock = -1;
    QList<Label> m_labels;
};

} // namespace kestro
