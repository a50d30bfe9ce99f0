#include "console/views/PaneTitleRow.h"

#include "console/ConsolePane.h"
#include "console/PaneTheme.h"
#include "console/TerminalPanel.h"
#include "console/views/ConsoleColors.h"
#include "console/views/ConsoleDragSource.h"
#include "console/views/InlineRename.h"
#include "console/views/PaneIcon.h"
#include "console/views/PaneMenu.h"
#include "console/views/PaneStylePopover.h"
#include "kit/FontSize.h"
#include "kit/SymbolButton.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace kestro {

namespace {
constexpr int kLeading = 16;
constexpr int kTrailing = 8;
constexpr int kIcon = 10;
constexpr int kSpacing = 6;
} // namespace

PaneTitleRow::PaneTitleRow(std::shared_ptr<ConsolePane> pane, TerminalPanel& panel, QWidget* parent)
    : QWidget(parent), m_pane(std::move(pane)), m_panel(&panel) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Drag to move this pane"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kLeading, 0, kTrailing, 0);
    layout->setSpacing(kSpacing);
    layout->addStretch(1);
    m_toggle = SymbolButton::pane(QStringLiteral("terminal"), QString(), this);
    m_style = SymbolButton::pane(QStringLiteral("paintpalette"), QStringLiteral("Style…"), this);
    m_close = SymbolButton::pane(QStringLiteral("xmark"), QStringLiteral("Close Pane (⌘W)"), this);
    layout->addWidget(m_toggle);
    layout->addWidget(m_style);
    layout->addWidget(m_close);
    connect(m_toggle, &QAbstractButton::clicked, this, [this] {
        if (m_panel)
            m_panel->toggleView(m_pane);
    });
    connect(m_style, &QAbstractButton::clicked, this, [this] { m_pane->setEditingStyle(true); });
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_panel)
            m_panel->closePane(m_pane);
    });
    const auto changed = [this] { refresh(); };
    connect(m_pane.get(), &ConsolePane::labelChanged, this, changed);
    connect(m_pane.get(), &ConsolePane::contentChanged, this, changed);
    connect(m_pane.get(), &ConsolePane::isSwappingChanged, this, changed);
    connect(m_pane.get(), &ConsolePane::styleChanged, this, changed);
    connect(m_pane.get(), &ConsolePane::isEditingStyleChanged, this, &PaneTitleRow::syncStylePopover);
    refresh();
}

// The popup is open exactly while the pane's style is being edited and the
// row is on screen to anchor it.
void PaneTitleRow::syncStylePopover() {
    if (m_pane->isEditingStyle() && isVisible()) {
        if (!m_stylePopover) {
            m_stylePopover = new PaneStylePopover(m_pane, this);
            m_stylePopover->present();
        }
    } else if (!m_pane->isEditingStyle() && m_stylePopover) {
        m_stylePopover->close();
    }
}

PaneStylePopover* PaneTitleRow::stylePopover() const { return m_stylePopover; }

void PaneTitleRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncStylePopover();
}

void PaneTitleRow::setFocusedPane(bool focused) {
    if (focused == m_focused)
        return;
    m_focused = focused;
    refresh();
}

void PaneTitleRow::refresh() {
    const PaneKind kind = m_pane->kind();
    const bool claude = kind != PaneKind::shell;
    if (kind == PaneKind::chat) {
        m_toggle->setSymbol(QStringLiteral("terminal"));
        m_toggle->setHelp(QStringLiteral("Show as Terminal"));
    } else {
        m_toggle->setSymbol(QStringLiteral("bubble.left.and.text.bubble.right"));
        m_toggle->setHelp(QStringLiteral("Show as Chat"));
    }
    m_toggle->setEnabled(!m_pane->isSwapping());
    // Buttons at opacity 0 keep their place: they are made invisible by
    // retaining their size while hidden.
    for (auto* b : {m_toggle, m_style, m_close}) {
        QSizePolicy p = b->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        b->setSizePolicy(p);
    }
    m_toggle->setVisible(claude && (m_hovering || m_focused));
    if (!claude)
        m_toggle->hide();
    m_style->setVisible(m_hovering);
    m_close->setVisible(m_hovering);
    setAccessibleName(m_pane->label());
    update();
}

QFont PaneTitleRow::labelFont() const {
    QFont f = FontSize::sized(font(), 10.5);
    f.setWeight(QFont::Medium);
    return f;
}

QRect PaneTitleRow::labelRect() const {
    const int left = kLeading + kIcon + kSpacing;
    const int right = m_toggle->geometry().left() - 8;
    return QRect(left, 0, std::max(0, right - left), height());
}

void PaneTitleRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto accent = PaneTheme::named(m_pane->style().theme).accent;
    const QRectF icon(kLeading, (height() - kIcon) / 2.0, kIcon, kIcon);
    PaneIcon::paint(painter, icon, m_pane->kind() != PaneKind::shell,
                    accent ? *accent : ConsoleColors::secondary(this));
    if (m_rename)
        return;
    painter.setFont(labelFont());
    painter.setPen(m_focused || m_hovering ? ConsoleColors::secondary(this) : ConsoleColors::tertiary(this));
    const QRect r = labelRect();
    const QString shown = QFontMetrics(labelFont()).elidedText(m_pane->label(), Qt::ElideMiddle, r.width());
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void PaneTitleRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_rename)
        m_rename->setGeometry(QRect(labelRect().left(), 4, 140, height() - 8));
}

void PaneTitleRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hovering = true;
    refresh();
}

void PaneTitleRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovering = false;
    refresh();
}

void PaneTitleRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void PaneTitleRow::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressed && !m_rename && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_pressed = false;
        startConsoleDrag(this, ConsoleDrag::Item::pane(m_pane->id()), m_pane->label(),
                       m_pane->kind() != PaneKind::shell);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void PaneTitleRow::mouseReleaseEvent(QMouseEvent* event) {
    if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_panel)
        m_panel->focus(m_pane);
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void PaneTitleRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = false;
        startRename();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void PaneTitleRow::startRename() {
    if (m_rename)
        return;
    m_rename = new InlineRename(
        m_pane->label(), labelFont(), [this](std::optional<QString> name) { endRename(true, name); },
        [this] { endRename(false, std::nullopt); }, this);
    m_rename->setGeometry(QRect(labelRect().left(), 4, 140, height() - 8));
    m_rename->show();
    setCursor(Qt::ArrowCursor);
    update();
}

void PaneTitleRow::endRename(bool commit, const std::optional<QString>& name) {
    if (commit)
        m_pane->setName(name);
    if (m_rename) {
        m_rename->hide();
        m_rename->deleteLater();
        m_rename = nullptr;
    }
    setCursor(Qt::OpenHandCursor);
    if (m_panel)
        m_panel->focus(m_pane);
    update();
}

void PaneTitleRow::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_panel)
        return;
    std::unique_ptr<QMenu> menu(PaneMenu::menu(m_pane, *m_panel));
    if (menu)
        menu->exec(event->globalPos());
}

} // namespace kestro
