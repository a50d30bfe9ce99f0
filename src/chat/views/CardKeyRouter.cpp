/*
 * Turns key presses inside a card into ChatKey values, offers them to the draft and hands the
 * keyboard back to the composer. One event filter sits on the card and its inner widgets;
 * eventFilter picks out the key presses, routeKey decides which keys count and route offers them
 * to the draft. A key the draft refuses goes on to the focused widget, except Escape, which moves
 * the focus to the composer.
 */
#include "chat/views/CardKeyRouter.h"

#include "chat/ChatDraft.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace kestro {

CardKeyRouter::CardKeyRouter(QWidget* card, ClaudeChat& chat, ChatDraft& draft, std::optional<ChatKeyTarget> target,
                             std::function<void()> focusComposer)
    : CardKeyRouter(card, std::shared_ptr<ChatDraftPeer>(ChatDraft::peer(chat)), draft, target,
                    std::move(focusComposer)) {}

CardKeyRouter::CardKeyRouter(QWidget* card, std::shared_ptr<ChatDraftPeer> chat, ChatDraft& draft,
                             std::optional<ChatKeyTarget> target, std::function<void()> focusComposer)
    : QObject(card), m_card(card), m_chat(std::move(chat)), m_draft(&draft), m_target(target),
      m_focusComposer(std::move(focusComposer)) {
    card->setFocusPolicy(Qt::StrongFocus);
    card->setAttribute(Qt::WA_MacShowFocusRect, false);
    watch(card);
}

CardKeyRouter::~CardKeyRouter() = default;

// Installing the same filter twice on an object only moves it to the front, so a widget reached
// both here and through ChildAdded still has its events filtered once.
void CardKeyRouter::watch(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* inner : widget->findChildren<QWidget*>())
        inner->installEventFilter(this);
}

bool CardKeyRouter::holdsFocus() const {
    QWidget* focused = QApplication::focusWidget();
    return m_card && focused && (focused == m_card || m_card->isAncestorOf(focused));
}

bool CardKeyRouter::eventFilter(QObject* watched, QEvent* event) {
    // Both pointers turn null when their object is destroyed; from then on every event passes
    // untouched.
    if (!m_card || !m_draft)
        return false;
    switch (event->type()) {
    case QEvent::ChildAdded: {
        // A widget's own children are added after it, and reach this filter
        // through it; those it already has are watched here.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        // The child may still be under construction here, so only isWidgetType can be relied on,
        // not its final class.
        if (child->isWidgetType())
            watch(static_cast<QWidget*>(child));
        return false;
    }
    case QEvent::Hide:
        if (watched == m_card && holdsFocus()) {
            // The focus would move on inside the window; it belongs to the composer.
            m_focusComposer();
        }
        return false;
    case QEvent::KeyPress: {
        // A widget moved out of the card keeps this filter; its keys are not the card's.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || (widget != m_card && !m_card->isAncestorOf(widget)))
            return false;
        return routeKey(*static_cast<QKeyEvent*>(event));
    }
    default:
        return false;
    }
}

bool CardKeyRouter::routeKey(const QKeyEvent& key) {
    // Modified keys are shortcuts, not card keys.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Auto-repeat is let through for the arrows and Escape, but not for Return or digits.
    const bool repeat = key.isAutoRepeat();
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_typing)
            return false;
        return route(key.key() == Qt::Key_Up ? ChatKey::up() : ChatKey::down());
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held Return must not answer the next card that comes up.
        if (m_typing || repeat)
            return false;
        return route(ChatKey::enter());
    case Qt::Key_Escape:
        return route(ChatKey::escape());
    default:
        break;
    }
    const QString text = key.text();
    if (m_typing || repeat || text.isEmpty())
        return false;
    // The whole text must be a number: "3" gives 3, "a" fails. toInt would also read "+3" as 3,
    // hence the sign checks.
    bool isNumber = false;
    const int number = text.toInt(&isNumber, 10);
    if (!isNumber || text.startsWith(u'+') || text.startsWith(u'-'))
        return false;
    return route(ChatKey::number(number));
}

bool CardKeyRouter::route(const ChatKey& key) {
    if (m_draft->handle(key, *m_chat, m_target)) {
        if (key.kind != ChatKey::Kind::Up && key.kind != ChatKey::Kind::Down)
            refocusComposerIfGone();
        return true;
    }
    // Escape is consumed even when the draft has no use for it.
    if (key.kind == ChatKey::Kind::Escape) {
        m_focusComposer();
        return true;
    }
    return false;
}

void CardKeyRouter::refocusComposerIfGone() {
    // The router is the timer's context, so the call is dropped if the router is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (!m_draft)
            return;
        // No target counts as Question. With Panel, only the draft's panel keeps the focus here,
        // whatever else is pending.
        const bool open = !m_target || *m_target == ChatKeyTarget::Question ? m_chat->pendingQuestion().has_value()
                          : *m_target == ChatKeyTarget::Panel               ? m_draft->panel().has_value()
                                                                            : m_chat->pendingPermission().has_value();
        if (!open)
            m_focusComposer();
    });
}

} // namespace kestro
