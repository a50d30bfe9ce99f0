#pragma once

#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>

class QWidget;

namespace kestro {

// The picture under the pointer while a pane or a tab is dragged: the pane
// icon and the title in a translucent capsule with a hairline edge and a
// soft shadow, with room around it for the shadow.
class DragPreview {
public:
    static constexpr int kMargin = 12;
    static constexpr int kHeight = 28;

    DragPreview(QString title, bool isClaude) : m_title(std::move(title)), m_isClaude(isClaude) {}

    // The size in logical pixels, margin included.
    QSize size() const;
    // Drawn at `ratio` device pixels per logical pixel, in the colours of
    // `style`'s appearance (light when none is given).
    QPixmap render(qreal ratio, const QWidget* style = nullptr) const;
    // Where the pointer holds the preview: on its icon.
    QPoint hotSpot() const { return {kMargin + 16, kMargin + kHeight / 2}; }

private:
    QString m_title;
    bool m_isClaude;
};

} // namespace kestro
