/*
 * Draws one chat message as a widget and keeps it current as newer versions of the message arrive.
 * The constructor builds the widgets of the message's role once; setMessage then changes their
 * content, matching user images by position and assistant rows by a key of kind and id. The kind
 * recorded in m_kinds when a view is made decides every later cast of that view, so map and views
 * must change together. Scale, folder and palette changes come in through applyScale. Media of an
 * assistant message take a slower path: askForMedia uses a kept answer or starts a timer,
 * scanMedia starts the job, and showMedia places the cards.
 */
#include "chat/views/ChatMessageRow.h"

#include "chat/ChatMediaScans.h"
#include "chat/ChatRowItem.h"
#include "chat/TextClip.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatImageThumbnail.h"
#include "chat/views/ChatInlineText.h"
#include "chat/views/ChatMarkdown.h"
#include "chat/views/ChatMediaView.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatText.h"
#include "chat/views/ChatToolCard.h"
#include "chat/views/ChatToolGroupCard.h"
#include "chat/views/ThinkingDisclosure.h"
#include "kit/ClaudeMark.h"
#include "kit/ContinuousCorners.h"
#include "kit/Pulse.h"
#include "platform/ColorMath.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <optional>

namespace kestro {

namespace {

// Sizes at scale 1, multiplied by the chat's scale where they are used: at scale 1.5 a user image
// may be 180 high and a block image 360.
constexpr double kUserImageHeight = 120;
constexpr double kBlockImageHeight = 240;
constexpr double kBubbleWidth = 560;
constexpr double kBubbleTextSize = 14;
// How long a row stays before it asks for its media.
constexpr int kMediaWaitMs = 100;

// The user's text in a rounded, tinted bubble as wide as the text needs.
class UserBubble : public QWidget {
public:
    explicit UserBubble(QWidget* parent) : QWidget(parent), m_text(new ChatText(this)) {
        auto* box = new QHBoxLayout(this);
        box->addWidget(m_text);
        m_text->setAccessibleName(QStringLiteral("Your message"));
    }
    ChatText* text() const { return m_text; }

    // Margins, font and line spacing change the size the bubble asks for, hence updateGeometry;
    // the radius matters only to painting, hence update.
    void applyScale(double z) {
        layout()->setContentsMargins(ChatStyle::pixels(13, z), ChatStyle::pixels(8, z), ChatStyle::pixels(13, z),
                                     ChatStyle::pixels(8, z));
        setMaximumWidth(ChatStyle::pixels(kBubbleWidth, z));
        m_text->setFont(ChatStyle::font(kBubbleTextSize, z));
        m_text->setLineSpacing(ChatStyle::length(2, z));
        m_text->setColor(ChatStyle::primary(this));
        m_radius = ChatStyle::length(17, z);
        updateGeometry();
        update();
    }

protected:
    // The row hears of a new scheme before its bubble has the new palette.
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            m_text->setColor(ChatStyle::primary(this));
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The tint is looked up at each paint, so a new palette needs no stored brush to be
        // refreshed, unlike the text colour, which is handed to m_text.
        painter.setBrush(ChatStyle::withAlpha(ChatStyle::tint(this), 0.14));
        ContinuousCorners::draw(painter, rect(), m_radius);
    }

private:
    ChatText* m_text;
    double m_radius = 17;
};

// Keeps the blocks' order and skips blocks of other types. An empty text block still adds an
// entry, so the callers' join puts a separator beside it.
QStringList messageTexts(const ChatMessage& message) {
    QStringList texts;
    for (const ChatBlock& block : message.blocks)
        if (const auto* text = block.as<ChatBlock::Text>())
            texts.append(text->text);
    return texts;
}

// Whether a row view that opens (thinking, a tool card, a group) is open;
// with `open`, opens or closes it first. Other views are never open.
bool rowOpen(QWidget* view, BlockView::Kind kind, std::optional<bool> open = std::nullopt) {
    // The casts are unchecked: `kind` must be the one the view was made for, which callers read
    // from m_kinds.
    switch (kind) {
    case BlockView::Kind::thinking: {
        auto* disclosure = static_cast<ThinkingDisclosure*>(view);
        if (open)
            disclosure->setExpanded(*open);
        return disclosure->isExpanded();
    }
    case BlockView::Kind::tool: {
        auto* card = static_cast<ChatToolCard*>(view);
        if (open)
            card->setExpanded(*open);
        return card->isExpanded();
    }
    case BlockView::Kind::group: {
        auto* group = static_cast<ChatToolGroupCard*>(view);
        if (open)
            group->setExpanded(*open);
        return group->isExpanded();
    }
    case BlockView::Kind::markdown:
    case BlockView::Kind::image:
        break;
    }
    return false;
}

// The kind is part of the key, so a block that keeps its id but changes kind gets a new view
// instead of a wrong cast. A tool row with id "a1" has the key "3:a1", a group with the same id
// "4:a1". The number is the enumerator's position, so reordering Kind changes the keys.
QString rowKey(BlockView::Kind kind, const QString& id) {
    return QString::number(int(kind)) + QLatin1Char(':') + id;
}

} // namespace

// Tools are tested first because every other row is expected to have a block, which is
// dereferenced without a check. A block that matches none of the tests falls to markdown.
BlockView::Kind BlockView::kindOf(const ChatRowItem& row) {
    if (row.tools())
        return Kind::group;
    const ChatBlock& block = *row.block();
    if (block.toolCall())
        return Kind::tool;
    if (block.as<ChatBlock::Thinking>())
        return Kind::thinking;
    if (block.as<ChatBlock::Image>())
        return Kind::image;
    return Kind::markdown;
}

// The view starts with empty content; BlockView::show has to follow to fill it, as showAssistant
// does for new and kept views alike.
QWidget* BlockView::make(Kind kind, QWidget* parent) {
    switch (kind) {
    case Kind::thinking:
        return new ThinkingDisclosure(QString(), parent);
    case Kind::image:
        return new ChatImageThumbnail({}, kBlockImageHeight * ChatContext::scaleOf(parent), parent);
    case Kind::tool:
        return new ChatToolCard(ChatToolCall{}, parent);
    case Kind::group:
        return new ChatToolGroupCard({}, parent);
    case Kind::markdown:
        break;
    }
    return new ChatMarkdown(parent);
}

void BlockView::show(QWidget* view, Kind kind, const ChatRowItem& row) {
    switch (kind) {
    case Kind::thinking:
        static_cast<ThinkingDisclosure*>(view)->setText(row.block()->as<ChatBlock::Thinking>()->text);
        return;
    case Kind::image: {
        auto* thumbnail = static_cast<ChatImageThumbnail*>(view);
        // Set again on each show, so a kept thumbnail takes the scale of the moment and not the
        // one it was made at.
        thumbnail->setMaxHeight(kBlockImageHeight * ChatContext::scaleOf(view));
        thumbnail->setImage(row.block()->as<ChatBlock::Image>()->image);
        return;
    }
    case Kind::tool: {
        auto* card = static_cast<ChatToolCard*>(view);
        // An unchanged call is not set again, so a streaming message that grows elsewhere leaves
        // its finished cards alone.
        if (!(card->call() == *row.block()->toolCall()))
            card->setCall(*row.block()->toolCall());
        return;
    }
    case Kind::group:
        static_cast<ChatToolGroupCard*>(view)->setCalls(row.tools()->calls);
        return;
    case Kind::markdown:
        break;
    }
    // Markdown is also the fallback kind, so the block may hold no text; the view is then emptied.
    const auto* text = row.block()->as<ChatBlock::Text>();
    static_cast<ChatMarkdown*>(view)->setText(text ? text->text : QString());
}

ChatMessageRow::ChatMessageRow(const ChatMessage& message, QWidget* parent) : QWidget(parent), m_message(message) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_mediaWait.setSingleShot(true);
    m_mediaWait.setInterval(kMediaWaitMs);
    connect(&m_mediaWait, &QTimer::timeout, this, [this] { scanMedia(); });
    switch (message.role) {
    case ChatMessage::Role::user:
        buildUser();
        break;
    case ChatMessage::Role::assistant:
        buildAssistant();
        break;
    case ChatMessage::Role::system:
        buildSystem();
        break;
    }
    // Registered after the build step, because applyScale dereferences widgets that exist only
    // once the role's build has run.
    ChatContext::follow(this, [this] { applyScale(); });
}

ChatMessageRow::~ChatMessageRow() = default;

QString ChatMessageRow::userText(const ChatMessage& message) {
    return messageTexts(message).join(QStringLiteral("\n\n"));
}

QString ChatMessageRow::captionText(const ChatMessage& message) {
    return TextClip::drawn(messageTexts(message).join(QLatin1Char(' ')), TextClip::kExpandedCharacters);
}

void ChatMessageRow::setMessage(const ChatMessage& message) {
    // An equal message costs only the comparison; for an assistant message it also means that no
    // media are asked for.
    if (message == m_message)
        return;
    // A row keeps its role: the list makes a new row for another message.
    const bool sameRole = message.role == m_message.role;
    m_message = message;
    if (!sameRole)
        return;
    switch (message.role) {
    case ChatMessage::Role::user:
        showUser();
        break;
    case ChatMessage::Role::assistant:
        showAssistant();
        break;
    case ChatMessage::Role::system:
        m_caption->setText(captionText(message));
        break;
    }
}

void ChatMessageRow::buildUser() {
    auto* column = new QVBoxLayout(this);
    m_layout = column;
    m_imageBox = new QWidget(this);
    m_imageRow = new QHBoxLayout(m_imageBox);
    m_imageRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_imageBox, 0, Qt::AlignRight);
    m_bubble = new UserBubble(this);
    column->addWidget(m_bubble, 0, Qt::AlignRight);
    showUser();
}

// Thumbnails are known by their place among the message's images; the bubble
// shows only when the joined text is not empty.
void ChatMessageRow::showUser() {
    // Surplus thumbnails go from the end and the rest are reused by index. With three thumbnails
    // and two images, the third is deleted and the first two take the new images; with two and
    // three, index 2 equals the list's size and a new one is appended.
    QList<ChatImage> images;
    for (const ChatBlock& block : m_message.blocks)
        if (const auto* image = block.as<ChatBlock::Image>())
            images.append(image->image);
    const double height = kUserImageHeight * ChatContext::scaleOf(this);
    while (m_images.size() > images.size())
        delete m_images.takeLast();
    for (qsizetype i = 0; i < images.size(); ++i) {
        if (i == m_images.size()) {
            m_images.append(new ChatImageThumbnail(images[i], height, m_imageBox));
            m_imageRow->addWidget(m_images.last(), 0, Qt::AlignVCenter);
        } else {
            m_images[i]->setImage(images[i]);
        }
    }
    m_imageBox->setVisible(!images.isEmpty());
    const QString text = TextClip::drawn(userText(m_message));
    auto* bubble = static_cast<UserBubble*>(m_bubble);
    const double z = ChatContext::scaleOf(this);
    // The font size and the folder go into the attributed text itself, so a change of either needs
    // this text built again; applyScale calls showUser for that.
    bubble->text()->setText(
        ChatInline::attributed(text, kBubbleTextSize * z, ChatContext::folderOf(this), bubble->text()));
    bubble->setVisible(!text.isEmpty());
}

ChatText* ChatMessageRow::bubbleText() const {
    // isHidden tells whether the bubble itself was hidden by showUser. isVisible would also be
    // false while the whole row is off screen, and the text would seem missing.
    return m_bubble && !m_bubble->isHidden() ? static_cast<UserBubble*>(m_bubble)->text() : nullptr;
}

void ChatMessageRow::buildAssistant() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_layout = row;
    m_markBox = new QVBoxLayout;
    m_mark = new ClaudeMark(ClaudeMark::clay(), this);
    m_mark->setAccessibleName(QStringLiteral("Claude"));
    m_markBox->addWidget(m_mark);
    // The stretch takes the height below the mark, so the mark stays beside the first row however
    // tall the message grows.
    m_markBox->addStretch(1);
    row->addLayout(m_markBox);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_column, 1);
    showAssistant();
}

// Each row of the message keeps its view for as long as a row of its kind
// and id is there; the views are put in the rows' order.
void ChatMessageRow::showAssistant() {
    symbolPulse(m_mark, m_message.isStreaming);
    const QList<ChatRowItem> rows = ChatRowItem::items(m_message.blocks);
    const auto key = [](const ChatRowItem& row) { return rowKey(BlockView::kindOf(row), row.id()); };
    // sync calls the factory only for keys it has no view for; the kind is recorded there, before
    // anything looks the view up.
    const auto change = m_blocks.sync(rows, key, [this](const ChatRowItem& row) {
        const BlockView::Kind kind = BlockView::kindOf(row);
        QWidget* view = BlockView::make(kind, this);
        m_kinds.insert(view, kind);
        return view;
    });
    // Views that left are deleted here. Their m_kinds entry goes too, since the map is keyed by
    // pointer and a later widget could be given the same address.
    for (QWidget* gone : change.removed) {
        m_kinds.remove(gone);
        delete gone;
    }
    for (const ChatRowItem& row : rows) {
        QWidget* view = m_blocks.value(key(row));
        BlockView::show(view, m_kinds.value(view), row);
    }
    // After step i the first i + 1 places of the column are right. For a column A, B and the order
    // A, X, B, X is not in the layout yet and goes in at 1, which pushes B to 2, where the next
    // step finds it in place. Media cards further down are pushed along in the same way.
    const QList<QWidget*>& ordered = m_blocks.ordered();
    for (int i = 0; i < int(ordered.size()); ++i) {
        if (m_column->indexOf(ordered[i]) == i)
            continue;
        m_column->removeWidget(ordered[i]);
        const BlockView::Kind kind = m_kinds.value(ordered[i]);
        m_column->insertWidget(i, ordered[i], 0, kind == BlockView::Kind::image ? Qt::AlignLeft : Qt::Alignment());
    }
    // Until an answer comes, the cards of the previous content stay below the rows.
    askForMedia();
}

void ChatMessageRow::askForMedia() {
    // showEvent calls this for every role, but only an assistant message has the column that the
    // cards go into.
    if (m_message.role != ChatMessage::Role::assistant)
        return;
    // A kept answer may be an empty list, which differs from no answer: it removes the cards at
    // once.
    if (const std::optional<QList<ChatMedia>> kept =
            ChatMediaScans::shared().cached(m_message, ChatContext::folderOf(this))) {
        // The wait and any running scan are dropped, so that an answer to older content cannot
        // replace the one shown here.
        m_mediaWait.stop();
        m_mediaScan.cancel();
        showMedia(*kept);
        return;
    }
    // A running wait is not restarted. With updates every 30 ms a restarted timer of 100 ms would
    // not fire until the stream paused; this way it fires on time, and scanMedia reads m_message
    // as it is then.
    if (!m_mediaWait.isActive())
        m_mediaWait.start();
}

// Each change of the content asked for the cache first.
void ChatMessageRow::scanMedia() {
    ChatMediaScans& scans = ChatMediaScans::shared();
    const QString folder = ChatContext::folderOf(this);
    // The same question under way is not asked again.
    QString asking = folder + QChar(0) + ChatMediaScans::fingerprint(m_message);
    // Equal text alone is not enough to skip: once the earlier scan has ended, the same question
    // may be asked again, as when the row is shown again. The null character between folder and
    // fingerprint keeps the two parts from running together.
    if (m_mediaScan.isBusy() && asking == m_mediaAsked)
        return;
    m_mediaAsked = std::move(asking);
    m_mediaScan.start(scans.job(m_message, folder, [this](const QList<ChatMedia>& media) { showMedia(media); }));
}

// A card stays with its item for as long as the item is there with the same
// card, so a playing video or a loaded picture survives the message's
// updates; the cards stand below the rows in the items' order.
void ChatMessageRow::showMedia(const QList<ChatMedia>& media) {
    // Items without a card are left out before the sync, so an item that loses its card has its
    // old one removed.
    QList<ChatMedia> shown;
    for (const ChatMedia& item : media)
        if (ChatMediaView::choose(item).card != ChatMediaView::Card::none)
            shown.append(item);
    const auto key = [](const ChatMedia& item) {
        return QString::number(int(ChatMediaView::choose(item).card)) + QLatin1Char(':') + item.id;
    };
    const auto change = m_media.sync(shown, key, [this](const ChatMedia& item) { return ChatMediaView::make(item, this); });
    for (QWidget* gone : change.removed)
        delete gone;
    // Cards added by this sync were just made from the item, so only the kept ones need the
    // update. A card may also be null, when make gave none for the item.
    for (const ChatMedia& item : shown)
        if (QWidget* card = m_media.value(key(item)); card && !change.added.contains(card))
            ChatMediaView::update(card, item);
    // Cards start right after the rows, and `at` moves on only for real cards. With three rows and
    // the cards c1, null, c2, c1 goes to place 3 and c2 to 4.
    int at = int(m_blocks.size());
    for (QWidget* card : m_media.ordered()) {
        if (!card)
            continue;
        if (m_column->indexOf(card) != at) {
            m_column->removeWidget(card);
            // A card that wants the row's width (an illustration) gets it;
            // the others keep their own width at the leading edge.
            const bool fills = card->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
            m_column->insertWidget(at, card, 0, fills ? Qt::Alignment() : Qt::AlignLeft);
        }
        ++at;
    }
}

QList<QWidget*> ChatMessageRow::mediaCards() const {
    QList<QWidget*> cards;
    for (QWidget* card : m_media.ordered())
        if (card)
            cards.append(card);
    return cards;
}

void ChatMessageRow::buildSystem() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_layout = column;
    m_caption = new QLabel(captionText(m_message), this);
    // Without this the label would guess the format, and a caption that looks like HTML would be
    // rendered instead of shown as written.
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_caption);
}

// The keys are those of rowKey, so they mean the same to another row built from the same message,
// and reopen can take them there. A user or system message has no block views and gives an empty
// set.
QSet<QString> ChatMessageRow::openRows() const {
    QSet<QString> open;
    for (auto it = m_blocks.byKey().cbegin(); it != m_blocks.byKey().cend(); ++it)
        if (rowOpen(it.value(), m_kinds.value(it.value())))
            open.insert(it.key());
    return open;
}

// Only opens: rows not named keep their state. A key whose row is gone, or has changed kind since,
// finds no view and is skipped.
void ChatMessageRow::reopen(const QSet<QString>& keys) {
    for (const QString& key : keys)
        if (QWidget* view = m_blocks.value(key))
            rowOpen(view, m_kinds.value(view), true);
}

void ChatMessageRow::applyScale() {
    const double z = ChatContext::scaleOf(this);
    // Each role has only its own widgets and the others' pointers are null, so a case may touch
    // nothing but what its build step made.
    switch (m_message.role) {
    case ChatMessage::Role::user: {
        m_layout->setContentsMargins(ChatStyle::pixels(48, z), 0, 0, 0);
        m_layout->setSpacing(ChatStyle::pixels(6, z));
        m_imageRow->setSpacing(ChatStyle::pixels(6, z));
        for (ChatImageThumbnail* image : std::as_const(m_images))
            image->setMaxHeight(kUserImageHeight * z);
        static_cast<UserBubble*>(m_bubble)->applyScale(z);
        showUser();
        break;
    }
    case ChatMessage::Role::assistant:
        m_layout->setSpacing(ChatStyle::pixels(10, z));
        m_column->setSpacing(ChatStyle::pixels(10, z));
        m_markBox->setContentsMargins(0, ChatStyle::pixels(1, z), 0, 0);
        m_mark->setFixedSize(ChatStyle::pixels(18, z), ChatStyle::pixels(18, z));
        // Another folder resolves the message's paths again.
        askForMedia();
        break;
    case ChatMessage::Role::system: {
        m_caption->setFont(ChatStyle::font(11.5, z));
        // The palette is set on the label alone. Set on the row, it would raise a PaletteChange
        // there, and changeEvent would call applyScale again.
        QPalette ink = m_caption->palette();
        const QColor caption = ColorMath::reaching(ChatStyle::tertiary(this), palette().color(QPalette::Window), 4.5);
        ink.setColor(QPalette::WindowText, caption);
        // Selectable text is drawn in the text role's colour.
        ink.setColor(QPalette::Text, caption);
        m_caption->setPalette(ink);
        break;
    }
    }
}

void ChatMessageRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again after a while: a file named earlier may exist by now.
    askForMedia();
}

void ChatMessageRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The bubble's text colour and the caption's ink are computed from the palette and stored, so
    // applyScale has to run again for them to follow it.
    if (event->type() == QEvent::PaletteChange)
        applyScale();
}

} // namespace kestro
