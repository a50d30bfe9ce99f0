#include "console/views/ClaudeButtons.h"

#include "console/TerminalPanel.h"
#include "kit/ClaudeMark.h"
#include "console/views/ConsoleColors.h"
#include "platform/KeyNames.h"
#include "platform/Symbols.h"

#include <QMenu>
#include <QPainter>

namespace kestro {

ClaudeButtons::ClaudeButtons(TerminalPanel& panel, QWidget* parent) : QAbstractButton(parent), m_panel(&panel) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    setToolTip(KeyNames::visible(QStringLiteral("New Claude Beside: Terminal (⌘\\) or Chat (⌥⌘J)")));
    setAccessibleName(QStringLiteral("New Claude Beside"));
    connect(this, &QAbstractButton::clicked, this, &ClaudeButtons::openMenu);
}

void ClaudeButtons::openMenu() {
    QMenu menu(this);
    menu.setAccessibleName(QStringLiteral("New Claude Beside"));
    QAction* terminal = menu.addAction(QStringLiteral("Claude Terminal"));
    terminal->setShortcut(KeyNames::everywhere(QKeySequence(QStringLiteral("Ctrl+\\"))));
    QAction* chat = menu.addAction(QStringLiteral("Claude Chat"));
    chat->setShortcut(KeyNames::everywhere(QKeySequence(QStringLiteral("Ctrl+Alt+J"))));
    // The keys are the menu bar's; here they are only shown.
    terminal->setShortcutContext(Qt::WidgetShortcut);
    chat->setShortcutContext(Qt::WidgetShortcut);
    QAction* chosen = menu.exec(mapToGlobal(QPoint(0, height())));
    if (!m_panel || !chosen)
        return;
    m_panel->addPane(chosen == terminal ? PaneKind::claude : PaneKind::chat);
}

void ClaudeButtons::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ClaudeMark::paint(painter, QRectF(4, (height() - 13) / 2.0, 13, 13), ClaudeMark::clay());
    Symbols::paint(painter, QRectF(4 + 13 + 2, (height() - 7) / 2.0, 7, 7), QStringLiteral("chevron.down"),
                   ConsoleColors::tertiary(this));
}

} // namespace kestro
