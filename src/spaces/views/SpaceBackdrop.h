#pragma once

#include "kit/SidebarInk.h"
#include "spaces/SpaceTheme.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <optional>

class QVariantAnimation;

namespace kestro {

// The surface behind a project window's content and behind the space
// settings' preview: a diagonal gradient of the space's frame colour, top
// left to bottom right, with the grain over it. Drawn in the scheme of its
// window; a change of space glides over with a spring of 0.35 s.
class SpaceBackdrop : public QWidget {
    Q_OBJECT
public:
    static constexpr double kResponse = 0.35;

    explicit SpaceBackdrop(const SpaceTheme& space, QWidget* parent = nullptr);

    const SpaceTheme& space() const { return m_space; }
    void setSpace(const SpaceTheme& space);
    // The spring of a change of space (kResponse unless set).
    void setResponse(double response);
    // Corner radius of the clip; 0 (none) unless set.
    void setCornerRadius(double radius);
    // The scheme to draw in in place of the window's (none: the window's).
    void setDark(std::optional<bool> dark);
    bool isDrawnDark() const;

    // What a space looks like: the three gradient stops (frame colour lifted
    // by 0.05, 0 and −0.03 in dark, 0.02, 0 and −0.04 in light) and the
    // grain's amount.
    struct Look {
        std::array<QColor, 3> stops;
        double grain = 0;
        bool operator==(const Look&) const = default;
    };
    static Look look(const SpaceTheme& space, bool dark);
    // What text over the backdrop is drawn on, at its lightest and darkest:
    // the gradient's ends, the lightest under the grain's common specks.
    static SidebarInk::Backdrop inkBackdrop(const SpaceTheme& space, bool dark);
    // What is drawn now, part way through a change.
    const Look& shown() const { return m_shown; }
    bool isAnimating() const;
    // The part a change repaints: all of it but what opaque siblings above
    // it cover.
    QRegion uncoveredRegion() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retarget(bool animated);
    void updateUncovered();

    SpaceTheme m_space;
    std::optional<bool> m_dark;
    double m_radius = 0;
    Look m_from;
    Look m_target;
    Look m_shown;
    QVariantAnimation* m_animation;
};

} // namespace kestro
