#include "chat/views/ChatTranscriptColumn.h"

#include "chat/ToolInput.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatImageThumbnail.h"
#include "chat/views/ChatMarkdown.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatText.h"
#include "chat/views/ChatToolCard.h"
#include "chat/views/ChatToolGroupCard.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kestro {

namespace {

constexpr double kColumnTextSize = 13;
constexpr double kBlockImageHeight = 240;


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
            line += QLatin1Char('\n') + ToolInput::readableOutput(*call->resultText).trimmed();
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
    return b.kind == Kind::markdown ? static_cast<ChatMarkdown*>(b.view) : nullptr;
}

ChatText* ChatTranscriptColumn::plainText(int message, int block) const {
    const Block& b = m_pieces.at(message).blocks.at(block);
    return b.kind == Kind::plain ? static_cast<ChatText*>(b.view) : nullptr;
}

ChatToolCard* ChatTranscriptColumn::toolCard(int message, int block) const {
    const Block& b = m_pieces.at(message).blocks.at(block);
    return b.kind == Kind::tool ? static_cast<ChatToolCard*>(b.view) : nullptr;
}

ChatImageThumbnail* ChatTranscriptColumn::thumbnail(int message, int block) const {
    const Block& b = m_pieces.at(message).blocks.at(block);
    return b.kind == Kind::image ? static_cast<ChatImageThumbnail*>(b.view) : nullptr;
}

ChatToolGroupCard* ChatTranscriptColumn::groupCard(int message, int block) const {
    const Block& b = m_pieces.at(message).blocks.at(block);
    return b.kind == Kind::group ? static_cast<ChatToolGroupCard*>(b.view) : nullptr;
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

QWidget* ChatTranscriptColumn::makeView(Kind kind, QWidget* parent) {
    switch (kind) {
    case Kind::markdown:
        return new ChatMarkdown(parent);
    case Kind::tool:
        return new ChatToolCard(ChatToolCall{}, parent);
    case Kind::group:
        return new ChatToolGroupCard({}, parent);
    case Kind::image:
        return new ChatImageThumbnail({}, kBlockImageHeight * ChatContext::scaleOf(this), parent);
    case Kind::plain:
        break;
    }
    auto* text = new ChatText(parent);
    stylePlain(text);
    return text;
}

// Shows the row in the block's view; tells whether anything changed.
bool ChatTranscriptColumn::show(const Block& block, const ChatRowItem& row) {
    switch (block.kind) {
    case Kind::markdown: {
        auto* view = static_cast<ChatMarkdown*>(block.view);
        const QString& text = row.block()->as<ChatBlock::Text>()->text;
        if (view->text() == text)
            return false;
        view->setText(text);
        return true;
    }
    case Kind::tool: {
        auto* card = static_cast<ChatToolCard*>(block.view);
        if (card->call() == *row.block()->toolCall())
            return false;
        card->setCall(*row.block()->toolCall());
        return true;
    }
    case Kind::group: {
        auto* card = static_cast<ChatToolGroupCard*>(block.view);
        if (card->calls() == row.tools()->calls)
            return false;
        card->setCalls(row.tools()->calls);
        return true;
    }
    case Kind::image: {
        auto* thumbnail = static_cast<ChatImageThumbnail*>(block.view);
        thumbnail->setMaxHeight(kBlockImageHeight * ChatContext::scaleOf(this));
        if (thumbnail->image() == row.block()->as<ChatBlock::Image>()->image)
            return false;
        thumbnail->setImage(row.block()->as<ChatBlock::Image>()->image);
        return true;
    }
    case Kind::plain:
        break;
    }
    auto* view = static_cast<ChatText*>(block.view);
    const QString text = blockText(*row.block());
    if (view->text().text == text)
        return false;
    view->setText(StyledText{text, {}});
    return true;
}

// Gives each row of the message its view, reusing the view at the same
// position when it shows the same kind of row (a card: the same row).
void ChatTranscriptColumn::fillPiece(Piece& piece, const ChatMessage& message) {
    const bool assistant = message.role == ChatMessage::Role::assistant;
    QList<ChatRowItem> rows;
    if (assistant)
        rows = ChatRowItem::items(message.blocks);
    else
        for (const ChatBlock& block : message.blocks)
            rows.append(ChatRowItem{block});
    const int count = int(rows.size());
    for (int i = 0; i < count; ++i) {
        const ChatRowItem& row = rows[i];
        Kind kind = Kind::plain;
        if (row.tools())
            kind = Kind::group;
        else if (assistant && row.block()->toolCall())
            kind = Kind::tool;
        else if (assistant && row.block()->as<ChatBlock::Text>())
            kind = Kind::markdown;
        else if (assistant && row.block()->as<ChatBlock::Image>())
            kind = Kind::image;
        const bool keyed = kind == Kind::tool || kind == Kind::group || kind == Kind::image;
        const QString id = keyed ? row.id() : QString();
        if (i < int(piece.blocks.size()) && (piece.blocks[i].kind != kind || piece.blocks[i].id != id)) {
            delete piece.blocks[i].view;
            piece.blocks.erase(piece.blocks.begin() + i);
        }
        if (i >= int(piece.blocks.size()) || piece.blocks[i].view == nullptr ||
            piece.blocks[i].kind != kind || piece.blocks[i].id != id) {
            Block made{kind, id, makeView(kind, piece.box)};
            // Below the speaker's name and the rows before it.
            piece.layout->insertWidget(i + 1, made.view, 0, kind == Kind::image ? Qt::AlignLeft : Qt::Alignment());
            piece.blocks.insert(piece.blocks.begin() + i, made);
            ++m_lastChanged;
        }
        if (show(piece.blocks[i], row))
            ++m_lastChanged;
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
            if (block.kind == Kind::plain)
                stylePlain(static_cast<ChatText*>(block.view));
    }
}

void ChatTranscriptColumn::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyScale();
}

} // namespace kestro

