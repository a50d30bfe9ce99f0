#include "kit/SlimScrollBar.h"

#include "kit/GlassButton.h"
#include "platform/ColorMath.h"

#include <QEvent>
#include <QPointer>
#include <QScrollBar>

namespace kestro::SlimScrollBar {

namespace {

// A little over the 3:1 a mark needs, so that rounding to whole colour
// steps never brings the handle under it.
constexpr double kHandleContrast = 3.2;
constexpr double kHoveredContrast = 4.5;

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::WindowText).lightnessF() > palette.color(QPalette::Window).lightnessF();
}

// The handle's colour at rest or while hovered or held.
QColor handle(bool dark, const QList<QColor>& grounds, bool hovered) {
    QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    ink.setAlphaF(hovered ? 0.45f : 0.28f);
    const double ratio = hovered ? kHoveredContrast : kHandleContrast;
    // Drawn on the first ground, then moved toward the ink's end only as
    // far as each ground needs.
    for (const QColor& ground : grounds)
        ink = ColorMath::reaching(ink, ground, ratio);
    return ink;
}

// The view's backgrounds (a list's rows may lie on its base, the bar beside
// them on the window colour), the glass of a card or popup over each, and
// the view's own fill under the bar over each of those.
QList<QColor> groundsOf(const QWidget* view, const Ground& fill, bool dark) {
    const QPalette& palette = view->palette();
    const QColor backdrop = dark ? QColor(Qt::black) : QColor(Qt::white);
    QList<QColor> grounds;
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base}) {
        const QColor ground = palette.color(role);
        if (ground.alpha() == 0)
            continue;
        const QColor opaque = ColorMath::over(ground, backdrop);
        grounds << opaque << ColorMath::over(glassFill(dark), opaque);
    }
    if (fill) {
        const QColor under = fill(view);
        if (grounds.isEmpty())
            grounds << backdrop;
        for (qsizetype i = 0, n = grounds.size(); i < n; ++i)
            grounds << ColorMath::over(under, grounds.at(i));
    }
    return grounds;
}

// Restyles its bar when the scheme it is drawn in may have changed: a new
// palette of the view it belongs to, or a new parent. The view is watched
// rather than the bar, since a widget with a style sheet of its own is not
// told of palettes that reach its parent.
class Follower : public QObject {
public:
    Follower(QScrollBar* bar, Ground ground) : QObject(bar), m_bar(bar), m_ground(std::move(ground)) {
        bar->installEventFilter(this);
        watchView();
    }

    void setGround(Ground ground) { m_ground = std::move(ground); }

    void restyle() {
        const QWidget* view = m_bar->parentWidget() ? m_bar->parentWidget() : m_bar;
        const bool dark = isDark(view->palette());
        if (const QString sheet = styleSheet(dark, groundsOf(view, m_ground, dark)); m_bar->styleSheet() != sheet)
            m_bar->setStyleSheet(sheet);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == m_bar && type == QEvent::ParentChange) {
            watchView();
            restyle();
        } else if ((watched == m_bar && type == QEvent::Show) ||
                   (watched == m_view && type == QEvent::PaletteChange)) {
            restyle();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watchView() {
        if (m_view)
            m_view->removeEventFilter(this);
        m_view = m_bar->parentWidget();
        if (m_view)
            m_view->installEventFilter(this);
    }

    QScrollBar* m_bar;
    QPointer<QWidget> m_view;
    Ground m_ground;
};

} // namespace

QString styleSheet(bool dark, const QList<QColor>& grounds) {
    const QString rest = handle(dark, grounds, false).name(QColor::HexArgb);
    const QString hovered = handle(dark, grounds, true).name(QColor::HexArgb);
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 11px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px;"
               " margin: 2px 3px 2px 2px; }"
               "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { background: %2; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
               "QScrollBar:horizontal { background: transparent; height: 11px; margin: 0; border: none; }"
               "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 28px;"
               " margin: 2px 2px 3px 2px; }"
               "QScrollBar::handle:horizontal:hover, QScrollBar::handle:horizontal:pressed { background: %2; }"
               "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; border: none; }"
               "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
        .arg(rest, hovered);
}

void apply(QScrollBar* bar, Ground ground) {
    if (!bar)
        return;
    Follower* follower = nullptr;
    for (QObject* child : bar->children())
        if ((follower = dynamic_cast<Follower*>(child)))
            break;
    if (follower)
        follower->setGround(std::move(ground));
    else
        follower = new Follower(bar, std::move(ground));
    follower->restyle();
}

} // namespace kestro::SlimScrollBar
