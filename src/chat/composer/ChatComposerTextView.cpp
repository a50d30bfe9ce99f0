#include "chat/composer/ChatComposerTextView.h"

#include <QApplication>
#include <QTimer>

namespace kestro {

namespace {
constexpr int kRetryMs = 80;
constexpr int kAttempts = 5;
} // namespace

ChatComposerTextView::ChatComposerTextView(const QUuid& chat, QWidget* parent) : QPlainTextEdit(parent), m_chat(chat) {}

void ChatComposerTextView::focus(const QUuid& chat, int attempt) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (ChatComposerTextView* composer : window->findChildren<ChatComposerTextView*>()) {
            if (composer->chat() != chat)
                continue;
            composer->activateWindow();
            composer->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (attempt < kAttempts - 1)
        QTimer::singleShot(kRetryMs, qApp, [chat, attempt] { focus(chat, attempt + 1); });
}

} // namespace kestro
