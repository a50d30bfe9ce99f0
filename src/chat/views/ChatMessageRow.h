#pragma once

#include "chat/ChatMedia.h"
#include "chat/engine/ChatMessage.h"
#include "kit/KeyedChildren.h"
#include "platform/LatestResult.h"

#include <QSet>
#include <QTimer>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kestro {

class ChatImageThumbnail;
class ChatRowItem;
class ChatText;
class ClaudeMark;

// The views of one assistant block: markdown for text, the thinking
// disclosure, a thumbnail or a tool card, each made in its first, closed
// state. `kind` names which of them a block needs, so that a row can tell
// when a block's view can show its new version in place.
namespace BlockView {
enum class Kind { markdown, thinking, image, tool, group };
Kind kindOf(const ChatRowItem& row);
QWidget* make(Kind kind, QWidget* parent);
// Shows the row's current content in a view made for its kind.
void show(QWidget* view, Kind kind, const ChatRowItem& row);
} // namespace BlockView

// One message of the conversation, drawn by its role:
// - the user's turn against the trailing edge: the images as thumbnails in a
//   row, then the text in a tinted bubble (inline markdown, file links);
// - the assistant's turn: the Claude mark, pulsing while the message
//   streams, beside a column of its rows (markdown, thinking, images, tool
//   cards, runs of calls as group cards) and then its media;
// - a system line as a small centred caption.
// A new version of the message updates the row in place: a block's view
// stays with the block's id, so open cards and disclosures stay open.
// Sizes follow the chat's scale and file links its folder (ChatContext).
class ChatMessageRow : public QWidget {
    Q_OBJECT
public:
    explicit ChatMessageRow(const ChatMessage& message, QWidget* parent = nullptr);
    ~ChatMessageRow() override;

    void setMessage(const ChatMessage& message);
    const ChatMessage& message() const { return m_message; }

    // What a person opened in the row (tool cards, groups, thinking), by the
    // keys of its rows: kept by the list while the row is not built.
    QSet<QString> openRows() const;
    void reopen(const QSet<QString>& keys);

    // What the row shows, for tests.
    ClaudeMark* mark() const { return m_mark; }
    // The assistant's rows in order.
    QList<QWidget*> blockViews() const { return m_blocks.ordered(); }
    // The cards of the message's media, below its rows, in order.
    QList<QWidget*> mediaCards() const;
    // The user's thumbnails in order, and the bubble's text (none when the
    // turn has no text).
    QList<ChatImageThumbnail*> userImages() const { return m_images; }
    ChatText* bubbleText() const;
    QWidget* bubble() const { return m_bubble; }
    QLabel* caption() const { return m_caption; }

    // The user's text as the bubble shows it: every text block, an empty
    // line between them.
    static QString userText(const ChatMessage& message);
    // A system message's caption: its text blocks joined with a space, as
    // much of them as a label draws (TextClip::drawn).
    static QString captionText(const ChatMessage& message);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildUser();
    void buildAssistant();
    void buildSystem();
    void showUser();
    void showAssistant();
    void applyScale();
    // The media are found off the main thread (ChatMediaScans); the cards
    // show when the answer comes. An answer kept for the row's content
    // shows at once; otherwise the row asks once it has stayed a moment,
    // so rows that only pass through the view (a dragged scroll bar) never
    // ask, and a streaming reply asks about its newest content.
    void askForMedia();
    void scanMedia();
    void showMedia(const QList<ChatMedia>& media);

    ChatMessage m_message;
    QBoxLayout* m_layout = nullptr;
    // The user's turn.
    QHBoxLayout* m_imageRow = nullptr;
    QWidget* m_imageBox = nullptr;
    QList<ChatImageThumbnail*> m_images;
    QWidget* m_bubble = nullptr;
    // The assistant's turn.
    ClaudeMark* m_mark = nullptr;
    QVBoxLayout* m_markBox = nullptr;
    QVBoxLayout* m_column = nullptr;
    KeyedChildren<QString, QWidget> m_blocks;
    QHash<QWidget*, BlockView::Kind> m_kinds;
    // The media cards, by item id and card.
    KeyedChildren<QString, QWidget> m_media;
    LatestResult m_mediaScan;
    QString m_mediaAsked;
    QTimer m_mediaWait;
    // A system line.
    QLabel* m_caption = nullptr;
};

} // namespace kestro
