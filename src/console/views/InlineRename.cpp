#include "console/views/InlineRename.h"

#include "console/ConsolePane.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace kestro {

InlineRename::InlineRename(const QString& initial, const QFont& font,
                           std::function<void(std::optional<QString>)> commit, std::function<void()> cancel,
                           QWidget* parent)
    : QLineEdit(parent), m_commit(std::move(commit)), m_cancel(std::move(cancel)) {
    setFrame(false);
    setFont(font);
    setPlaceholderText(QStringLiteral("Name"));
    setAccessibleName(QStringLiteral("Name"));
    setFixedWidth(140);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    setText(initial);
    selectAll();
    QTimer::singleShot(0, this, [self = QPointer<InlineRename>(this)] {
        if (self && !self->m_done)
            self->setFocus(Qt::OtherFocusReason);
    });
}

void InlineRename::finish(bool keep) {
    if (m_done)
        return;
    m_done = true;
    // The callbacks may delete this field: copy them first.
    auto commit = m_commit;
    auto cancel = m_cancel;
    if (keep) {
        if (commit)
            commit(trimmedName(text()));
    } else if (cancel) {
        cancel();
    }
}

void InlineRename::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        finish(true);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        finish(false);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void InlineRename::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A popup (the field's own context menu) takes the focus only for a while.
    if (event->reason() != Qt::PopupFocusReason)
        finish(true);
}

} // namespace kestro
