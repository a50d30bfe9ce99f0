#include "console/views/KestroTerminalView.h"

#include "console/PaneTheme.h"
#include "console/TerminalSession.h"
#include "console/views/ConsoleColors.h"
#include "kit/FollowFocusIntent.h"
#include "kit/FontSize.h"
#include "kit/FrameMeter.h"
#include "kit/Motion.h"
#include "kit/PressWatcher.h"
#include "kit/Theme.h"
#include "kit/WindowAppearance.h"
#include "kit/Zoom.h"
#include "platform/FirstFrameGate.h"
#include "platform/FixedFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>

namespace kestro {

namespace {
std::function<void(const QUrl&)>& linkOpener() {
    static std::function<void(const QUrl&)> opener;
    return opener;
}
} // namespace

void KestroTerminalView::setLinkOpener(std::function<void(const QUrl&)> opener) { linkOpener() = std::move(opener); }

KestroTerminalView::KestroTerminalView(QWidget* parent) : TerminalWidget(nullptr, fontFor(PaneStyle{}), parent) {
    resize(640, 320);
    setAccessibleName(QStringLiteral("Terminal"));
    setAltAsMeta(true);
    // A left click anywhere in the view (also on a child of it) tells
    // onFocus; the click then goes on as usual.
    watchPresses(this, Qt::LeftButton, [this] {
        if (onFocus)
            onFocus();
    });
    onOpenLink = [](const QUrl& link) {
        if (linkOpener())
            linkOpener()(link);
    };
    Motion::installLiveResizeTracking();
    // A default-themed pane resolves its colours in the window it is shown
    // in; the view is made before it is put there.
    WindowAppearance::follow(this, [this](bool) { applyColors(); });
    connect(&Zoom::shared(), &Zoom::didChange, this, [this](Zoom::Area area) {
        if (area == Zoom::Area::terminal)
            applyFont();
    });
}

QFont KestroTerminalView::fontFor(const PaneStyle& style) {
    return fontAt(style, style.pointSize() * Zoom::shared().level(Zoom::Area::terminal));
}

QFont KestroTerminalView::fontAt(const PaneStyle& style, double size) {
    QFont font;
    if (style.namesFamily() && QFontDatabase::hasFamily(*style.fontFamily))
        font = QFont(*style.fontFamily);
    else
        font = FixedFont::system();
    FontSize::apply(font, size);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

void KestroTerminalView::setStyle(const PaneStyle& style) {
    if (style == m_style)
        return;
    m_style = style;
    applyFont();
    applyColors();
}

KestroTerminalView* KestroTerminalView::forSession(TerminalSession& session) {
    auto* view = new KestroTerminalView();
    view->m_session = &session;
    view->setTerminal(&session.terminal());
    view->setStyle(session.style());
    connect(&session, &PaneTerminal::styleChanged, view, [view] { view->setStyle(view->m_session->style()); });
    // Only a view in a container follows the console's parking: a window of
    // its own is never shown by it.
    connect(&session, &PaneTerminal::viewHiddenChanged, view, [view] {
        if (!view->isWindow())
            view->setHidden(view->m_session->isViewHidden());
    });
    followFocusIntent(view, session.focusIntent());
    view->onFocus = [weak = QPointer<TerminalSession>(&session)] {
        if (weak && weak->onFocus)
            weak->onFocus();
    };
    connect(view, &QObject::destroyed, &session, [weak = QPointer<TerminalSession>(&session)] {
        if (weak)
            weak->setKeyboardFocus(false);
    });
    return view;
}

bool KestroTerminalView::event(QEvent* event) {
    // Put into a container: hidden while the console is parked.
    if (event->type() == QEvent::ParentChange && m_session && !isWindow())
        setHidden(m_session->isViewHidden());
    const bool handled = TerminalWidget::event(event);
    if (event->type() == QEvent::Show)
        reportPlacement();
    return handled;
}

void KestroTerminalView::reportPlacement() {
    if (!m_session || !m_session->awaitsView() || m_placementAsked || !isVisible() || !window()->isVisible())
        return;
    m_placementAsked = true;
    // After the motions in flight (the held grid resized first), or once a
    // window just shown has had time for its first layouts.
    Motion::whenSettled([self = QPointer<KestroTerminalView>(this)] {
        if (!self)
            return;
        self->m_placementAsked = false;
        if (Motion::isInFlight())
            self->reportPlacement();
        else if (self->m_session && self->isVisible() && self->window()->isVisible())
            // Shells starting as the app starts wait for its first frame:
            // it shows none of their output yet.
            FirstFrameGate::whenOpen(self, [self] {
                if (self && self->m_session)
                    self->m_session->viewPlaced();
            });
    });
}

void KestroTerminalView::focusInEvent(QFocusEvent* event) {
    TerminalWidget::focusInEvent(event);
    if (m_session)
        m_session->setKeyboardFocus(true);
}

void KestroTerminalView::focusOutEvent(QFocusEvent* event) {
    TerminalWidget::focusOutEvent(event);
    if (m_session)
        m_session->setKeyboardFocus(false);
}

void KestroTerminalView::applyFont() { setTerminalFont(fontFor(m_style)); }

void KestroTerminalView::applyColors() {
    const PaneTheme theme = PaneTheme::named(m_style.theme);
    const bool dark = WindowAppearance::isDark(this);
    auto valid = [](const QColor& c, const QColor& fallback) { return c.isValid() ? c.toRgb() : fallback; };
    setNativeBackgroundColor(valid(ConsoleColors::background(theme).resolve(dark), Qt::black));
    setNativeForegroundColor(valid(theme.textColor().resolve(dark), Qt::white));
    const auto accent = theme.accent;
    setCaretColor(accent ? *accent : Theme::brand());
    if (accent) {
        QColor selection = *accent;
        selection.setAlphaF(float(kSelectionAlpha));
        setSelectedTextBackgroundColor(selection);
    } else {
        setSelectedTextBackgroundColor(valid(palette().color(QPalette::Highlight), Qt::gray));
    }
}

void KestroTerminalView::resizeEvent(QResizeEvent* event) {
    if (Motion::holdsResize(this, event->oldSize(), event->size())) {
        // Held: the grid stays and is drawn pinned to the top left.
        m_frozen = true;
        return;
    }
    if (m_frozen) {
        m_frozen = false;
        update();
    }
    const int cols = columns(), rowCount = rows();
    TerminalWidget::resizeEvent(event);
    if (cols != columns() || rowCount != rows())
        ++FrameMeter::gridResizes;
    reportPlacement();
}

QMenu* KestroTerminalView::menuForEvent(QContextMenuEvent* event) {
    if (onFocus)
        onFocus();
    if (contextMenu) {
        if (QMenu* menu = contextMenu())
            return menu;
    }
    return TerminalWidget::menuForEvent(event);
}

} // namespace kestro
