#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace kestro {

class ChatText;
class FoldingArea;
class SpringValue;

// The agent's reasoning, folded into one line "Thought for a moment" with a
// chevron that turns a quarter while open; a click (or Space on the focused
// line) unfolds the reasoning below it, verbatim in italics beside a thin
// bar. Screen readers hear the line as a button whose hint says what a
// press does.
class ThinkingDisclosure : public QWidget {
    Q_OBJECT
public:
    explicit ThinkingDisclosure(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }

    QAbstractButton* button() const { return m_button; }
    // The reasoning while open; none once folded away.
    ChatText* reasoning() const;
    // The bar beside the reasoning, in pixels (it keeps its width at every
    // scale).
    static constexpr int kBarWidth = 2;

    static QString label() { return QStringLiteral("Thought for a moment"); }
    static QString hint(bool expanded) {
        return expanded ? QStringLiteral("Hides Claude's reasoning") : QStringLiteral("Shows Claude's reasoning");
    }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyScale();
    void styleReasoning(ChatText* text) const;

    QString m_text;
    bool m_expanded = false;
    QAbstractButton* m_button;
    FoldingArea* m_fold;
};

} // namespace kestro
