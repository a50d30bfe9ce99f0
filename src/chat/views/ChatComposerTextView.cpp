#include "chat/views/ChatComposerTextView.h"

namespace kestro {

ChatComposerTextView::ChatComposerTextView(const QUuid& chat, QWidget* parent) : QPlainTextEdit(parent), m_chat(chat) {}

} // namespace kestro
