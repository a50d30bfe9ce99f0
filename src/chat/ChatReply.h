#pragma once

#include "chat/engine/ChatMessage.h"

#include <QList>
#include <QString>

#include <cstddef>

namespace kestro::ChatReply {

// The text of the latest reply: the text blocks of every message after the
// last user message (of all messages when there is none), joined with a
// blank line. Thinking, images and tool calls add nothing.
QString lastReply(const QList<ChatMessage>& messages);

// A summary of the transcript's tail that changes when a message is added
// or removed, when the last message gains or loses a block, when the text
// of one of its last two blocks changes length, or when a call among them
// starts or stops running or its result changes length. It looks at no
// more than that, so it costs the same for any length of transcript. Only
// to be compared with an earlier value of the same process.
std::size_t signature(const QList<ChatMessage>& messages);

// Whether the agent has yet to show anything for the current turn: no
// messages, the user's message last, or a last message without blocks.
bool awaitsFirstWords(const QList<ChatMessage>& messages);

} // namespace kestro::ChatReply
