#include "chat/ChatReply.h"

namespace kestro::ChatReply {

namespace {

// The length of the text in UTF-8 bytes, without encoding it. A lone
// surrogate counts as the three bytes of its replacement character.
qsizetype utf8Length(const QString& text) {
    qsizetype bytes = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

class TailHasher {
public:
    void add(std::size_t value) { m_hash ^= value + 0x9e3779b97f4a7c15ULL + (m_hash << 6) + (m_hash >> 2); }
    std::size_t value() const { return m_hash; }

private:
    std::size_t m_hash = 0;
};

} // namespace

QString lastReply(const QList<ChatMessage>& messages) {
    qsizetype start = 0;
    for (qsizetype i = messages.size() - 1; i >= 0; --i)
        if (messages[i].role == ChatMessage::Role::user) {
            start = i + 1;
            break;
        }
    QStringList texts;
    for (qsizetype i = start; i < messages.size(); ++i)
        for (const ChatBlock& block : messages[i].blocks)
            if (const auto* text = block.as<ChatBlock::Text>())
                texts.append(text->text);
    return texts.join(QStringLiteral("\n\n"));
}

std::size_t signature(const QList<ChatMessage>& messages) {
    TailHasher hash;
    hash.add(std::size_t(messages.size()));
    if (messages.isEmpty())
        return hash.value();
    const QList<ChatBlock>& blocks = messages.last().blocks;
    hash.add(std::size_t(blocks.size()));
    for (qsizetype i = std::max<qsizetype>(0, blocks.size() - 2); i < blocks.size(); ++i) {
        const ChatBlock& block = blocks[i];
        if (const auto* text = block.as<ChatBlock::Text>())
            hash.add(std::size_t(utf8Length(text->text)));
        else if (const auto* thinking = block.as<ChatBlock::Thinking>())
            hash.add(std::size_t(utf8Length(thinking->text)));
        else if (block.as<ChatBlock::Image>())
            hash.add(1);
        else if (const ChatToolCall* call = block.toolCall()) {
            hash.add(call->status == ChatToolCall::Status::running ? 1 : 0);
            hash.add(call->resultText ? 1 : 0);
            if (call->resultText)
                hash.add(std::size_t(utf8Length(*call->resultText)));
        }
    }
    return hash.value();
}

bool awaitsFirstWords(const QList<ChatMessage>& messages) {
    if (messages.isEmpty() || messages.last().role == ChatMessage::Role::user)
        return true;
    return messages.last().blocks.isEmpty();
}

} // namespace kestro::ChatReply
