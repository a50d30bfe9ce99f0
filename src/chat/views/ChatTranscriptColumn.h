#pragma once

#include "chat/ChatRowItem.h"
#include "chat/engine/ChatMessage.h"

#include <QList>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace kestro {

class ChatMarkdown;
class ChatImageThumbnail;
class ChatText;
class ChatToolCard;
class ChatToolGroupCard;

// The conversation as a plain column of message pieces: who speaks, then
// each row of the message. An assistant message's blocks go through
// ChatRowItem: its text as markdown (ChatMarkdown), a tool call as a tool
// card, a run of reading calls as a group card, an image as a thumbnail;
// every other block shows as plain text. Messages are known by their id, text rows by their position
// and cards by their row's id, so a new transcript changes only the pieces
// whose content changed (while a reply streams, its last block) and a card
// keeps its open state while its call updates.
class ChatTranscriptColumn : public QWidget {
    Q_OBJECT
public:
    explicit ChatTranscriptColumn(QWidget* parent = nullptr);
    ~ChatTranscriptColumn() override;

    void setMessages(const QList<ChatMessage>& messages);

    // What the column shows, for tests: the pieces, a block's markdown view
    // (none for a plain block) and a plain block's text view.
    int messageCount() const { return int(m_pieces.size()); }
    int blockCount(int message) const;
    ChatMarkdown* markdown(int message, int block) const;
    ChatText* plainText(int message, int block) const;
    ChatToolCard* toolCard(int message, int block) const;
    ChatToolGroupCard* groupCard(int message, int block) const;
    ChatImageThumbnail* thumbnail(int message, int block) const;
    // How many block views the last setMessages made or changed.
    int lastChangedCount() const { return m_lastChanged; }

    // A block as plain text: a thinking block marked as such, an image as
    // "[image]", a tool call as its name, summary and result.
    static QString blockText(const ChatBlock& block);
    static QString roleName(ChatMessage::Role role);

protected:
    void changeEvent(QEvent* event) override;

private:
    enum class Kind { plain, markdown, tool, group, image };
    struct Block {
        Kind kind = Kind::plain;
        QString id;
        QWidget* view = nullptr;
    };
    struct Piece {
        QString id;
        ChatMessage::Role role = ChatMessage::Role::assistant;
        QWidget* box = nullptr;
        QVBoxLayout* layout = nullptr;
        QLabel* who = nullptr;
        std::vector<Block> blocks;
    };

    Piece makePiece(const ChatMessage& message);
    void fillPiece(Piece& piece, const ChatMessage& message);
    QWidget* makeView(Kind kind, QWidget* parent);
    bool show(const Block& block, const ChatRowItem& row);
    void applyScale();
    void styleWho(QLabel* who) const;
    void stylePlain(ChatText* text) const;

    QVBoxLayout* m_layout;
    std::vector<Piece> m_pieces;
    int m_lastChanged = 0;
};

} // namespace kestro
