#include "console/views/PaneView.h"

#include "console/ConsolePane.h"
#include "console/PaneChat.h"
#include "console/PaneTheme.h"
#include "console/TerminalGroup.h"
#include "console/TerminalPanel.h"
#include "console/TerminalSession.h"
#include "console/views/ChatPaneContent.h"
#include "console/views/ConsoleColors.h"
#include "console/views/ConsoleDragSource.h"
#include "console/views/KestroTerminalView.h"
#include "console/views/PaneDropOverlay.h"
#include "console/views/PaneMenu.h"
#include "console/views/PaneTitleRow.h"
#include "console/views/TerminalHost.h"
#include "kit/PressWatcher.h"
#include "kit/Theme.h"
#include "kit/TranslucentFill.h"
#include "kit/WindowAppearance.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kestro {

namespace {

// Lays a thin veil of the console's background over an unfocused pane of a
// split tab: the look of a pane drawn at reduced opacity, without drawing
// the terminal offscreen. It never takes a click.
class PaneShade : public QWidget {
public:
    explicit PaneShade(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    double opacity = 1.0;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (opacity >= 1.0)
            return;
        QPainter painter(this);
        QColor veil = Theme::Terminal::background().resolve(WindowAppearance::isDark(this));
        veil.setAlphaF(1.0 - opacity);
        fillTranslucent(painter, event->rect(), veil);
    }
};

// A chat pane's content: the chat view, where a left or right press
// anywhere focuses the pane before it goes on to the widget under the
// pointer, with the pane menu as its context menu where the chat view
// shows none of its own.
class ChatArea : public QWidget {
public:
    ChatArea(std::shared_ptr<ConsolePane> pane, QPointer<TerminalPanel> panel, QWidget* parent)
        : QWidget(parent), m_pane(std::move(pane)), m_panel(std::move(panel)) {
        auto* layout = new QGridLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        watchPresses(this, Qt::LeftButton | Qt::RightButton,
                     [weak = std::weak_ptr<ConsolePane>(m_pane), console = m_panel] {
                         if (const auto p = weak.lock(); p && console)
                             console->markFocused(*p);
                     });
        QWidget* view = ChatPaneContent::make(*m_pane->chat(), this);
        if (!view) {
            auto* label = new QLabel(m_pane->chat()->title(), this);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            view = label;
        }
        layout->addWidget(view, 0, 0);
        m_view = view;
    }

    // Hands the chat view its surface, which it reads from its own property.
    void setSurface(const ChatSurface& surface) { m_view->setProperty(ChatSurface::kProperty, QVariant::fromValue(surface)); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (!m_panel)
            return;
        std::unique_ptr<QMenu> menu(PaneMenu::menu(m_pane, *m_panel));
        menu->exec(event->globalPos());
    }

private:
    std::shared_ptr<ConsolePane> m_pane;
    QPointer<TerminalPanel> m_panel;
    QWidget* m_view = nullptr;
};

} // namespace

PaneView::PaneView(std::shared_ptr<ConsolePane> pane, std::shared_ptr<TerminalGroup> group, TerminalPanel& panel,
                   QWidget* parent)
    : QWidget(parent), m_pane(std::move(pane)), m_group(std::move(group)), m_panel(&panel) {
    setAutoFillBackground(false);
    // The row's split gives a pane its width, never what it shows: a chat
    // whose title or status grows must not squeeze the terminals beside it
    // (each squeeze reflows their shells' lines).
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAccessibleName(m_pane->label());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title = new PaneTitleRow(m_pane, panel, this);
    layout->addWidget(m_title);
    m_shade = new PaneShade(this);
    m_shade->hide();
    buildContent();
    connect(m_pane.get(), &ConsolePane::contentChanged, this, &PaneView::buildContent);
    connect(m_pane.get(), &ConsolePane::styleChanged, this, &PaneView::applyTheme);
    connect(m_pane.get(), &ConsolePane::labelChanged, this, [this] { setAccessibleName(m_pane->label()); });
    new PaneDropOverlay(m_pane, m_group, panel, this);
    connect(&liveConsoleDrag(), &ConsoleDrag::itemChanged, this, [this] { setState(m_focused, m_split); });
    WindowAppearance::follow(this, [this](bool) { applyTheme(); });
}

PaneView::~PaneView() = default;

void PaneView::buildContent() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (m_content) {
        layout->removeWidget(m_content);
        delete m_content;
        m_content = nullptr;
        m_host = nullptr;
    }
    if (auto* session = qobject_cast<TerminalSession*>(m_pane->terminal())) {
        auto* padded = new QWidget(this);
        auto* inner = new QVBoxLayout(padded);
        inner->setContentsMargins(16, 4, 0, 0);
        auto menu = [weakPane = std::weak_ptr<ConsolePane>(m_pane), panel = m_panel]() -> QMenu* {
            const auto pane = weakPane.lock();
            if (!pane || !panel)
                return nullptr;
            QMenu* menu = PaneMenu::menu(pane, *panel);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            return menu;
        };
        m_host = new TerminalHost(qobject_cast<KestroTerminalView*>(session->view()), menu, padded);
        inner->addWidget(m_host);
        m_content = padded;
    } else if (m_pane->chat()) {
        auto* area = new ChatArea(m_pane, m_panel, this);
        area->setSurface(chatSurface());
        m_content = area;
    } else {
        m_content = new QWidget(this);
    }
    layout->addWidget(m_content, 1);
    m_shade->raise();
}

void PaneView::applyTheme() {
    const PaneTheme theme = PaneTheme::named(m_pane->style().theme);
    const bool dark = theme.colorScheme() ? *theme.colorScheme() == PaneTheme::ColorScheme::dark
                                          : WindowAppearance::isDark(this);
    // The pane's controls and text (the chat's fields and placeholders
    // included) are drawn in its theme's scheme.
    QPalette p = WindowAppearance::palette(dark);
    p.setColor(QPalette::Window, ConsoleColors::background(theme).resolve(dark));
    p.setColor(QPalette::WindowText, theme.textColor().resolve(dark));
    p.setColor(QPalette::Text, theme.textColor().resolve(dark));
    if (const auto accent = theme.accent)
        p.setColor(QPalette::Highlight, *accent);
    setPalette(p);
    if (auto* area = dynamic_cast<ChatArea*>(m_content))
        area->setSurface(chatSurface());
    update();
}

ChatSurface PaneView::chatSurface() const {
    const PaneStyle& style = m_pane->style();
    return {ConsoleColors::background(PaneTheme::named(style.theme)), Zoom::Area::terminal,
            style.fontSize ? *style.fontSize / PaneStyle::kDefaultFontSize : 1.0};
}

void PaneView::setState(bool isFocused, bool isSplit) {
    m_focused = isFocused;
    m_split = isSplit;
    m_title->setFocusedPane(isFocused);
    static_cast<PaneShade*>(m_shade)->opacity = opacity();
    // A shade with nothing to veil is hidden: shown over the pane, it would
    // have every repaint inside the pane, a pulsing mark's included, drawn
    // from the window down.
    m_shade->setVisible(opacity() < 1.0);
    m_shade->update();
}

double PaneView::opacity() const {
    if (liveConsoleDrag().item() == ConsoleDrag::Item::pane(m_pane->id()))
        return 0.45;
    if (m_focused || !m_split)
        return 1.0;
    return 0.72;
}

void PaneView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

void PaneView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_shade->setGeometry(rect());
    m_shade->raise();
}

} // namespace kestro
