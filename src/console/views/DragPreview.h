#pragma once

#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>

class QWidget;

namespace kestro {

// The picture under the pointer while a pane or a tab is dragged: the pane
// icon and the title in a capsule with a hairline edge. Where windows are
// composited the capsule is translucent, with a soft shadow and room around
// it for the shadow. Without a compositor nothing blends the picture with
// what lies under it, so it is an opaque capsule on the colour of the view
// the drag starts from, with no shadow and no clear pixel.
class DragPreview {
public:
    static constexpr int kMargin = 12;
    static constexpr int kHeight = 28;

    DragPreview(QString title, bool isClaude, bool translucent = true)
        : m_title(std::move(title)), m_isClaude(isClaude), m_translucent(translucent) {}

    // The room around the capsule: the shadow's, none when opaque.
    int margin() const { return m_translucent ? kMargin : 0; }
    // The size in logical pixels, margin included.
    QSize size() const;
    // Drawn at `ratio` device pixels per logical pixel, in the colours of
    // `style`'s appearance (light when none is given).
    QPixmap render(qreal ratio, const QWidget* style = nullptr) const;
    // Where the pointer holds the preview: on its icon.
    QPoint hotSpot() const { return {margin() + 16, margin() + kHeight / 2}; }

private:
    QString m_title;
    bool m_isClaude;
    bool m_translucent;
};

} // namespace kestro
