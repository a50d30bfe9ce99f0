/*
 * Gives a chat card its keyboard control and provides the highlight and size of list rows. An
 * application-wide event filter catches key presses bound for the card or its children and turns
 * them into a ChatKey, which route() offers to the draft. A key that is taken does not reach the
 * focused widget. Once the thing asked about is gone, or Escape finds no taker, focus goes back to
 * the composer.
 */
#include "chat/views/ChatKeysModifier.h"

#include "chat/ChatDraft.h"
#include "chat/views/ChatStyle.h"
#include "kit/ContinuousCorners.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace kestro {

ChatKeysModifier::ChatKeysModifier(QWidget* card, ClaudeChat& chat, ChatDraft& draft,
                                   std::optional<ChatKeyTarget> target, std::function<void()> focusComposer)
    : ChatKeysModifier(card, std::shared_ptr<ChatDraftPeer>(ChatDraft::peer(chat)), draft, target,
                       std::move(focusComposer)) {}

ChatKeysModifier::ChatKeysModifier(QWidget* card, std::shared_ptr<ChatDraftPeer> chat, ChatDraft& draft,
                                   std::optional<ChatKeyTarget> target, std::function<void()> focusComposer)
    : QObject(card), m_card(card), m_chat(std::move(chat)), m_draft(&draft), m_target(target),
      m_focusComposer(std::move(focusComposer)) {
    card->setFocusPolicy(Qt::StrongFocus);
    card->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Keys reach the focused widget first: a child of the card (a button,
    // the question's text field) as much as the card itself.
    qApp->installEventFilter(this);
}

ChatKeysModifier::~ChatKeysModifier() = default;

bool ChatKeysModifier::holdsFocus() const {
    QWidget* focused = QApplication::focusWidget();
    return m_card && focused && (focused == m_card || m_card->isAncestorOf(focused));
}

bool ChatKeysModifier::eventFilter(QObject* watched, QEvent* event) {
    if (!m_card || !m_draft)
        return false;
    if (watched == m_card && event->type() == QEvent::Hide) {
        if (holdsFocus()) {
            // The focus would move on inside the window; it belongs to the composer.
            m_focusComposer();
        }
        // The event is only observed; the card still has to receive its own Hide.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    // The filter sees the events of the whole application, including key presses delivered to
    // window objects that are no widgets.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != m_card && !m_card->isAncestorOf(widget)))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Modified keys are shortcuts, not card keys.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool repeat = key->isAutoRepeat();
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // While typing, arrows, Return and digits belong to the text field. Arrows have no repeat
        // test, so holding one keeps moving.
        if (m_typing)
            return false;
        return route(key->key() == Qt::Key_Up ? ChatKey::up() : ChatKey::down());
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held Return must not answer the next card that comes up.
        if (m_typing || repeat)
            return false;
        return route(ChatKey::enter());
    case Qt::Key_Escape:
        // Routed even while typing, so a text field in the card cannot hold the focus against
        // Escape.
        return route(ChatKey::escape());
    default:
        break;
    }
    const QString text = key->text();
    if (m_typing || repeat || text.isEmpty())
        return false;
    bool isNumber = false;
    const int number = text.toInt(&isNumber, 10);
    // toInt() accepts a leading sign, so signed text is turned away here. "3" becomes number 3;
    // "0" is passed on too, and the draft decides whether it means anything.
    if (!isNumber || text.startsWith(u'+') || text.startsWith(u'-'))
        return false;
    return route(ChatKey::number(number));
}

bool ChatKeysModifier::route(const ChatKey& key) {
    if (m_draft->handle(key, *m_chat, m_target)) {
        // Moving up or down answers nothing, so only the other keys can have closed the card.
        if (key.kind != ChatKey::Kind::Up && key.kind != ChatKey::Kind::Down)
            refocusComposerIfGone();
        return true;
    }
    // The draft had no use for Escape, so it means leaving the card. Other keys not taken return
    // false and reach the focused widget as usual.
    if (key.kind == ChatKey::Kind::Escape) {
        m_focusComposer();
        return true;
    }
    return false;
}

void ChatKeysModifier::refocusComposerIfGone() {
    // Waits for the event loop, so the state is read after the current key has been fully handled.
    // With `this` as context the call is dropped if the modifier is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (!m_draft)
            return;
        // No target counts as a question, and a target that is neither question nor panel looks
        // for a permission. If another request of the same kind is already pending, the focus
        // stays.
        const bool open = !m_target || *m_target == ChatKeyTarget::Question ? m_chat->pendingQuestion().has_value()
                          : *m_target == ChatKeyTarget::Panel               ? m_draft->panel().has_value()
                                                                            : m_chat->pendingPermission().has_value();
        if (!open)
            m_focusComposer();
    });
}

void chatRowHighlight(QPainter& painter, const QRectF& rect, bool highlighted, bool /*hovered*/, double radius,
                      const QColor& tint) {
    if (!highlighted)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint;
    fill.setAlphaF(0.2F);
    QColor border = tint;
    border.setAlphaF(0.45F);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    ContinuousCorners::draw(painter, rect, radius);
    // Drawn inside the edge: the 1-pixel line centred half a pixel in.
    painter.setPen(QPen(border, 1));
    // The radius shrinks with the inset to keep both curves parallel: 8 becomes 7.5, and a radius
    // under 0.5 stops at 0.
    painter.setBrush(Qt::NoBrush);
    ContinuousCorners::draw(painter, rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5));
    painter.restore();
}

QSize chatListRowSize(double width, double z) {
    const QFontMetricsF name(ChatStyle::font(13, z, QFont::Medium));
    // Rounded up so the text is not cut: a name 15.6 high with insets of 5 gives a row of 26.
    return QSize(ChatStyle::pixels(width, z), static_cast<int>(std::ceil(name.height() + 2 * ChatStyle::length(5, z))));
}

} // namespace kestro
