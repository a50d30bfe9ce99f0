#include "chat/views/ChatTranscriptColumn.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatMarkdown.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatText.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kestro {

namespace {

constexpr double kColumnTextSize = 13;

bool isMarkdown(ChatMessage::Role role, const ChatBlock& block) {
    return role == ChatMessage::Role::assistant && block.as<ChatBlock::Text>();
}

} // namespace

ChatTranscriptColumn::ChatTranscriptColumn(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addStretch(1);
    ChatContext::follow(this, [this] { applyScale(); });
}

ChatTranscriptColumn::~ChatTranscriptColumn() = default;

QString ChatTranscriptColumn::blockText(const ChatBlock& block) {
    if (const auto* text = block.as<ChatBlock::Text>())
        return text->text;
    if (const auto* thinking = block.as<ChatBlock::Thinking>())
        return QStringLiteral("(thinking) ") + thinking->text;
    if (block.as<ChatBlock::Image>())
        return QStringLiteral("[image]");
    if (const ChatToolCall* call = block.toolCall()) {
        QString line = QStringLiteral("[") + call->name + QStringLiteral("] ") + call->summary;
        if (call->resultText && !call->resultText->isEmpty())
            line += QLatin1Char('\n') + call->resultText->trimmed();
        return line;
    }
    return {};
}

QString ChatTranscriptColumn::roleName(ChatMessage::Role role) {
    switch (role) {
    case ChatMessage::Role::user:
        return QStringLiteral("You");
    case ChatMessage::Role::assistant:
        return QStringLiteral("Claude");
    case ChatMessage::Role::system:
        break;
    }
    return QStringLiteral("Note");
}

int ChatTranscriptColumn::blockCount(int message) const { return int(m_pieces.at(message).blocks.size()); }

ChatMarkdown* ChatTranscriptColumn::markdown(int message, int block) const {
    const Block& b = m_pieces.at(message).blocks.at(block);
    return b.markdown ? static_cast<ChatMarkdown*>(b.view) : nullptr;
}

ChatText* ChatTranscriptColumn::plainText(int message, int block) const {
    const Block& b = m_pieces.at(message).blocks.at(block);
    return b.markdown ? nullptr : static_cast<ChatText*>(b.view);
}

void ChatTranscriptColumn::styleWho(QLabel* who) const {
    const double z = ChatContext::scaleOf(this);
    who->setFont(ChatStyle::font(kColumnTextSize, z, QFont::DemiBold));
    QPalette p = who->palette();
    p.setColor(QPalette::WindowText, ChatStyle::secondary(this));
    who->setPalette(p);
}

void ChatTranscriptColumn::stylePlain(ChatText* text) const {
    const double z = ChatContext::scaleOf(this);
    text->setFont(ChatStyle::font(kColumnTextSize, z));
    text->setLineSpacing(ChatStyle::length(2, z));
    text->setColor(ChatStyle::primary(this));
}

ChatTranscriptColumn::Piece ChatTranscriptColumn::makePiece(const ChatMessage& message) {
    Piece piece;
    piece.id = message.id;
    piece.role = message.role;
    piece.box = new QWidget(this);
    piece.layout = new QVBoxLayout(piece.box);
    piece.layout->setContentsMargins(0, 0, 0, 0);
    piece.layout->setSpacing(ChatStyle::pixels(6, ChatContext::scaleOf(this)));
    piece.who = new QLabel(roleName(message.role), piece.box);
    piece.who->setTextFormat(Qt::PlainText);
    styleWho(piece.who);
    piece.layout->addWidget(piece.who);
    return piece;
}

// Gives each block of the message its view, reusing the view at the same
// position when it shows the same kind of block.
void ChatTranscriptColumn::fillPiece(Piece& piece, const ChatMessage& message) {
    const int count = int(message.blocks.size());
    for (int i = 0; i < count; ++i) {
        const ChatBlock& block = message.blocks[i];
        const bool markdown = isMarkdown(message.role, block);
        if (i < int(piece.blocks.size()) && piece.blocks[i].markdown != markdown) {
            delete piece.blocks[i].view;
            piece.blocks.erase(piece.blocks.begin() + i, piece.blocks.end());
        }
        if (i >= int(piece.blocks.size())) {
            Block made{markdown, nullptr};
            if (markdown) {
                made.view = new ChatMarkdown(piece.box);
            } else {
                auto* text = new ChatText(piece.box);
                stylePlain(text);
                made.view = text;
            }
            piece.layout->addWidget(made.view);
            piece.blocks.push_back(made);
            ++m_lastChanged;
        }
        const Block& shown = piece.blocks[i];
        if (markdown) {
            auto* view = static_cast<ChatMarkdown*>(shown.view);
            if (view->text() != block.as<ChatBlock::Text>()->text) {
                view->setText(block.as<ChatBlock::Text>()->text);
                ++m_lastChanged;
            }
        } else {
            auto* view = static_cast<ChatText*>(shown.view);
            const QString text = blockText(block);
            if (view->text().text != text) {
                view->setText(StyledText{text, {}});
                ++m_lastChanged;
            }
        }
    }
    while (int(piece.blocks.size()) > count) {
        delete piece.blocks.back().view;
        piece.blocks.pop_back();
        ++m_lastChanged;
    }
}

void ChatTranscriptColumn::setMessages(const QList<ChatMessage>& messages) {
    m_lastChanged = 0;
    const int count = int(messages.size());
    for (int i = 0; i < count; ++i) {
        const ChatMessage& message = messages[i];
        if (i < int(m_pieces.size()) && (m_pieces[i].id != message.id || m_pieces[i].role != message.role)) {
            // Another message stands here now: drop this piece and those after.
            for (int k = i; k < int(m_pieces.size()); ++k)
                delete m_pieces[k].box;
            m_pieces.erase(m_pieces.begin() + i, m_pieces.end());
        }
        if (i >= int(m_pieces.size())) {
            m_pieces.push_back(makePiece(message));
            m_layout->insertWidget(m_layout->count() - 1, m_pieces.back().box);
        }
        fillPiece(m_pieces[i], message);
    }
    while (int(m_pieces.size()) > count) {
        delete m_pieces.back().box;
        m_pieces.pop_back();
    }
}

void ChatTranscriptColumn::applyScale() {
    const double z = ChatContext::scaleOf(this);
    m_layout->setSpacing(ChatStyle::pixels(18, z));
    for (Piece& piece : m_pieces) {
        piece.layout->setSpacing(ChatStyle::pixels(6, z));
        styleWho(piece.who);
        for (const Block& block : piece.blocks)
            if (!block.markdown)
                stylePlain(static_cast<ChatText*>(block.view));
    }
}

void ChatTranscriptColumn::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyScale();
}

} // namespace kestro

