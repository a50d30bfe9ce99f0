#pragma once

#include <QColor>
#include <QWidget>

#include <limits>
#include <optional>

namespace kestro {

// The glass of a card above the composer: a translucent rounded panel of
// radius 18 × z in the widget's scheme. The card lays its parts out inside
// with the paddings it gives (times the chat's scale).
//
// A card may have one part that scrolls (its rows, its body). The chat view
// bounds every card to the room its pane has: that part then gives way,
// down to its least, while the rest of the card keeps its size.
class ChatCardFrame : public QWidget {
    Q_OBJECT
public:
    ChatCardFrame(double horizontalPadding, double verticalPadding, QWidget* parent = nullptr);

    // The most height the card may take; none (INT_MAX) at first.
    void setMostHeight(int height);
    int mostHeight() const { return m_most; }
    // The card's height at its width with its scrolling part as tall as
    // it needs, and with that part at its least.
    int naturalHeight() const;
    int leastHeight() const;

    // Where the pane has no room for it whole, a card that can may fold to
    // its header line until there is. Folded, its natural and least heights
    // are still those it would have whole (wholeWhileFolded), so that the
    // view can tell when it would fit again; foldedHeight is what it takes
    // meanwhile.
    virtual bool canFold() const { return false; }
    void setFolded(bool folded);
    bool isFolded() const { return m_folded; }
    virtual int foldedHeight() const { return leastHeight(); }

    // `shade` as text on a card in `widget`'s scheme: composited and moved
    // until it reads at ChatStyle::kSmallTextContrast on the window, on the
    // glass over it and on `under` (a row's fill, as drawn) when given.
    // Opaque.
    static QColor ink(const QColor& shade, const QWidget* widget, std::optional<QColor> under = {});
    // `fill` as drawn on the glass in `widget`'s scheme. Opaque.
    static QColor onGlass(const QColor& fill, const QWidget* widget);

protected:
    // The part that scrolls (none by default): the widget, the height it
    // needs at its width (no more than the card's own most) and the least
    // it may have.
    struct Scrolling {
        QWidget* area = nullptr;
        int natural = 0;
        int least = 0;
    };
    virtual Scrolling scrolling() const { return {}; }
    // Gives the scrolling part its height again (scrollingHeight).
    virtual void fitScrolling() {}
    // The height for the scrolling part: what it needs, as far as the most
    // height leaves room after the card's other parts; under its least
    // only where the most height leaves no more.
    int scrollingHeight(const Scrolling& part) const;
    // Gives the scrolling part its height. Resized, the part may have the
    // card fitted again at once, before the layouts between the two have
    // taken in its new height: such a fit keeps the height being given.
    void setScrollingHeight(QWidget* area, int height);
    // Shows the card folded or whole, as isFolded says.
    virtual void showFolded() {}
    // The natural and least heights the card would have whole, asked while
    // it is folded (its hidden parts are not in its layout's measures).
    struct Whole {
        int natural = 0;
        int least = 0;
    };
    virtual Whole wholeWhileFolded() const { return {}; }

    void paintEvent(QPaintEvent* event) override;
    // Sets the layout's margins for the chat's scale; cards call it again
    // after replacing their layout.
    void applyPadding();

private:
    // The card's height at its width without its scrolling part.
    int fixedPart(const Scrolling& part) const;

    double m_horizontal;
    double m_vertical;
    int m_most = std::numeric_limits<int>::max();
    bool m_settingScrolling = false;
    bool m_folded = false;
};

} // namespace kestro
