#include "chat/views/TextSelection.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBoundaryFinder>
#include <QWidget>

namespace kestro::TextSelection {

bool handleKey(QKeyEvent* event, const Actions& actions) {
    if (event->matches(QKeySequence::Copy)) {
        actions.copy();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        actions.selectAll();
        return true;
    }
    return false;
}

void showMenu(QWidget* owner, QContextMenuEvent* event, const Actions& actions) {
    QMenu menu(owner);
    QAction* copy = menu.addAction(QStringLiteral("Copy"), owner, actions.copy);
    copy->setEnabled(actions.hasSelection());
    menu.addAction(QStringLiteral("Select All"), owner, actions.selectAll);
    menu.exec(event->globalPos());
}

bool endsSelection(const QFocusEvent* event) {
    return event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
}

std::pair<int, int> wordAt(const QString& text, int offset) {
    if (text.isEmpty())
        return {0, 0};
    offset = std::clamp(offset, 0, int(text.size()));
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(offset);
    int start = offset;
    if (!words.isAtBoundary() || !(words.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
        start = int(words.toPreviousBoundary());
    words.setPosition(offset);
    const int end = int(words.toNextBoundary());
    if (start < 0 || end <= start)
        return {0, 0};
    return {start, end};
}

QColor highlight(const QWidget* widget) {
    QColor color = widget->palette().color(QPalette::Highlight);
    color.setAlphaF(0.3f);
    return color;
}

void Gesture::press(QPointF at, QUrl link) {
    m_pressedAt = at;
    m_pressedLink = std::move(link);
    m_selecting = false;
}

bool Gesture::drags(QPointF to) {
    if (!m_selecting && (to - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return false;
    m_selecting = true;
    return true;
}

QUrl Gesture::release(const QUrl& link) {
    const bool click = !m_selecting;
    m_selecting = false;
    QUrl pressed = std::exchange(m_pressedLink, QUrl());
    return click && !pressed.isEmpty() && link == pressed ? pressed : QUrl();
}

} // namespace kestro::TextSelection
