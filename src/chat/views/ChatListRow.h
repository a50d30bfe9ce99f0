#pragma once

#include <QAbstractButton>

#include <functional>

namespace kestro {

// One row of a list card in a chat pane (the command palette, the files for
// an "@" word, models, effort, modes, earlier conversations): a button over
// its whole rectangle that never takes the focus, as wide as the list and a
// 13-point name high at the pane's scale. The list owns the keyboard's
// highlight and sets it here; the row paints it, tells `onHover` when the
// pointer comes into it while enabled, and leaves what it shows to `paintContent`.
class ChatListRow : public QAbstractButton {
    Q_OBJECT
public:
    // `width` is the row's preferred width at scale 1.
    explicit ChatListRow(double width, QWidget* parent = nullptr);

    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    void setOnHover(std::function<void()> hover) { m_hover = std::move(hover); }
    // The pane's scale, followed as it changes.
    double scale() const { return m_z; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Draws what the row shows over its highlight, in `area` (the whole row).
    virtual void paintContent(QPainter& painter, const QRectF& area) = 0;
    void paintEvent(QPaintEvent* event) final;
    void enterEvent(QEnterEvent* event) override;

private:
    double m_width;
    double m_z = 1.0;
    bool m_highlighted = false;
    std::function<void()> m_hover;
};

} // namespace kestro
