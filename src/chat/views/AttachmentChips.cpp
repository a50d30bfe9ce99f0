/*
 * Shows a draft's attachments as a row of chips that scrolls sideways without scroll bars. The
 * draft owns the list: each change to it makes the strip match its chips to the attachments by id,
 * reusing, adding and dropping chips as needed. A chip's remove button doesn't touch the strip but
 * calls back into the draft, whose change signal leads to the update. Pictures are decoded in the
 * background, so a chip first appears with its label alone and widens when the thumbnail arrives.
 * Strip and chips each follow the scale from ChatContext, and the strip's fixed height comes from
 * its chips.
 */
#include "chat/views/AttachmentChips.h"

#include "chat/ChatDraft.h"
#include "chat/ChatImageLoader.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "files/FileKind.h"
#include "kit/PlainToolTip.h"
#include "platform/Background.h"
#include "platform/Symbols.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace kestro {

namespace {

// Lengths at scale 1, in the same units as the other values given to ChatStyle::length. kMostName
// caps the width of a file's name only.
constexpr double kThumb = 22;
constexpr double kMostName = 180;

// The chip's "xmark": 8 × z in a 16 × z square that takes clicks as a whole.
class ChipRemoveButton : public QAbstractButton {
public:
    explicit ChipRemoveButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        // A click on the button leaves the keyboard focus where it was, such as in a text field.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("Remove attachment"));
        setToolTip(QStringLiteral("Remove attachment"));
    }
    void setScale(double z) {
        m_z = z;
        setFixedSize(ChatStyle::pixels(16, z), ChatStyle::pixels(16, z));
        // Needed even when rounding leaves the fixed size unchanged, because the symbol is drawn
        // from the unrounded scale.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double s = ChatStyle::length(8, m_z);
        QColor ink = ChatStyle::readableOnGlass(ChatStyle::secondary(this), this);
        if (isDown())
            ink = ChatStyle::withAlpha(ink, 0.7);
        Symbols::paint(painter, QRectF((width() - s) / 2, (height() - s) / 2, s, s), QStringLiteral("xmark"), ink);
    }

private:
    double m_z = 1.0;
};

QString fileName(const QUrl& url) {
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    const QString name = QFileInfo(path).fileName();
    // A path that ends in a slash has no file name: "/tmp/photos/" gives an empty one, so the
    // whole path is shown instead of a blank chip.
    return name.isEmpty() ? path : name;
}

} // namespace

AttachmentChips::AttachmentChips(ChatDraft& draft, QWidget* parent) : QWidget(parent), m_draft(&draft) {
    setAccessibleName(QStringLiteral("Attachments"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row fill the viewport when the chips are narrower than it; the stretch then takes
    // up the rest.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Nothing of the scroll area's own is painted: the chips sit on the card.
    QPalette clear = m_scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    m_scroll->setPalette(clear);
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Stays behind the chips, which are inserted at the indexes before it, and so keeps them to
    // the left.
    m_layout->addStretch(1);
    // The scroll area takes ownership of m_row, which was created without a parent.
    m_scroll->setWidget(m_row);
    outer->addWidget(m_scroll);
    connect(&draft, &ChatDraft::attachmentsChanged, this, &AttachmentChips::showAttachments);
    ChatContext::follow(this, [this] {
        m_z = ChatContext::scaleOf(this);
        m_layout->setSpacing(ChatStyle::pixels(6, m_z));
        setFixedHeight(sizeHint().height());
    });
    // The signal only tells of later changes, so attachments the draft already holds are shown
    // here.
    showAttachments();
}

void AttachmentChips::showAttachments() {
    if (!m_draft)
        return;
    const QList<ChatAttachment>& attachments = m_draft->attachments();
    // Chips are matched to attachments by id: a chip stays while its
    // attachment does, so its picture is decoded once.
    QList<AttachmentChip*> kept;
    for (AttachmentChip* chip : std::as_const(m_chips)) {
        const bool stays = std::any_of(attachments.begin(), attachments.end(),
                                       [chip](const ChatAttachment& a) { return a.id == chip->attachment().id; });
        // deleteLater and not delete: if the chip's own remove button led here, its click handler
        // is still running. Hiding takes the chip out of view without waiting for the event loop.
        if (stays)
            kept.append(chip);
        else
            chip->deleteLater(), chip->hide();
    }
    QList<AttachmentChip*> ordered;
    for (const ChatAttachment& attachment : attachments) {
        auto found = std::find_if(kept.begin(), kept.end(),
                                  [&](AttachmentChip* chip) { return chip->attachment().id == attachment.id; });
        if (found != kept.end()) {
            ordered.append(*found);
            continue;
        }
        // The callback can outlive both the draft and this attachment's place in the list, so it
        // holds a guarded pointer and a copy of the id, not a reference.
        QPointer<ChatDraft> draft = m_draft;
        const QUuid id = attachment.id;
        ordered.append(new AttachmentChip(
            attachment,
            [draft, id] {
                if (draft)
                    draft->detach(id);
            },
            m_row));
    }
    // Puts the chips in the draft's order. With A, B, C shown, B removed and D added, ordered is
    // A, C, D and the layout ends as A, C, D, B, stretch; B is hidden, takes no room and leaves
    // the layout when it is deleted.
    for (int i = 0; i < ordered.size(); ++i) {
        m_layout->removeWidget(ordered[i]);
        m_layout->insertWidget(i, ordered[i]);
        ordered[i]->show();
    }
    // Must come before the height is set, because sizeHint reads m_chips.
    m_chips = ordered;
    // As tall as the chips, never the scroll area's own default.
    setFixedHeight(sizeHint().height());
}

// Without chips the height is 0, so the strip takes no vertical room. The width is only a nominal
// wish, as the size policy expands.
QSize AttachmentChips::sizeHint() const {
    int height = 0;
    for (const AttachmentChip* chip : m_chips)
        height = std::max(height, chip->sizeHint().height());
    return QSize(ChatStyle::pixels(200, m_z), height);
}

AttachmentChip::AttachmentChip(const ChatAttachment& attachment, std::function<void()> remove, QWidget* parent)
    : QWidget(parent), m_attachment(attachment) {
    auto* button = new ChipRemoveButton(this);
    m_remove = button;
    connect(button, &QAbstractButton::clicked, this, [remove = std::move(remove)] {
        if (remove)
            remove();
    });
    setAccessibleName(label());
    // A file's label may be shortened or lack its folder, so the tooltip gives the full local
    // path.
    setPlainToolTip(this, isImage() ? label() : std::get<ChatAttachment::File>(attachment.kind).url.toLocalFile());
    ChatContext::follow(this, [this, button] {
        m_z = ChatContext::scaleOf(this);
        button->setScale(m_z);
        updateGeometry();
        update();
    });
    if (const auto* image = std::get_if<ChatAttachment::Image>(&attachment.kind)) {
        // Decoded on a worker: a large picture must not hold up the window.
        Background::run(
            this,
            [data = image->data] {
                // Works on the captured data alone, as widgets may be used only on the main
                // thread.
                const QImage decoded = ChatImageLoader::decode(data);
                if (decoded.isNull())
                    return QImage();
                // Enough pixels for the square at a large scale on a dense
                // screen.
                constexpr int side = 96;
                // Expanding makes the shorter side 96 and lets the longer one exceed it: a 400 ×
                // 200 picture becomes 192 × 96, leaving paintEvent enough to crop from.
                return decoded.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            },
            [this](QImage thumbnail) {
                m_thumbnail = std::move(thumbnail);
                // sizeHint grows by the thumbnail and its gap, so the layout must ask for it
                // again.
                updateGeometry();
                update();
            });
    }
}

bool AttachmentChip::isImage() const { return std::holds_alternative<ChatAttachment::Image>(m_attachment.kind); }

QString AttachmentChip::label() const {
    if (isImage())
        return QStringLiteral("Image");
    return fileName(std::get<ChatAttachment::File>(m_attachment.kind).url);
}

double AttachmentChip::labelWidth() const {
    const double full = QFontMetricsF(ChatStyle::font(12, m_z)).horizontalAdvance(label());
    return isImage() ? full : std::min(full, ChatStyle::length(kMostName, m_z));
}

QSize AttachmentChip::sizeHint() const {
    const double z = m_z;
    const double gap = ChatStyle::length(6, z);
    // Must add up the same pieces that paintEvent and resizeEvent place. At scale 1 the fixed part
    // is 6 + 6 + 16 + 3 = 31; a file's icon adds 11 + 6, so its chip is at most 180 + 48 = 228
    // wide, and a thumbnail adds 22 + 6.
    double width = ChatStyle::length(6, z) + labelWidth() + gap + ChatStyle::length(16, z) + ChatStyle::length(3, z);
    if (!isImage() || hasThumbnail())
        width += (isImage() ? ChatStyle::length(kThumb, z) : ChatStyle::length(11, z)) + gap;
    // Every chip as tall as one with a picture, so the row keeps its height
    // while pictures arrive.
    const double inner = std::max({QFontMetricsF(ChatStyle::font(12, z)).height(), ChatStyle::length(16, z),
                                   ChatStyle::length(kThumb, z)});
    // Rounded up so that a fraction of a pixel never cuts into the content. At scale 1, with text
    // no taller than 22, the height is 22 + 2 × 3 = 28.
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(inner + 2 * ChatStyle::length(3, z))));
}

void AttachmentChip::resizeEvent(QResizeEvent*) {
    // Placed from the right edge, so it holds its margin at any width: a chip 100 wide and 28 tall
    // with a 16-pixel button puts it at (81, 6).
    m_remove->move(width() - ChatStyle::pixels(3, m_z) - m_remove->width(), (height() - m_remove->height()) / 2);
}

void AttachmentChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double z = m_z;
    const QRectF area = QRectF(rect());
    QPainterPath card;
    const double radius = ChatStyle::length(8, z);
    // Half a pixel in on each side keeps the antialiased edge inside the widget.
    card.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(card, ChatStyle::withAlpha(ChatStyle::quaternary(this), 0.7));

    const double middle = area.height() / 2;
    double x = ChatStyle::length(6, z);
    const double gap = ChatStyle::length(6, z);
    if (hasThumbnail()) {
        const double side = ChatStyle::length(kThumb, z);
        const QRectF square(x, middle - side / 2, side, side);
        QPainterPath clip;
        clip.addRoundedRect(square, 5, 5);
        painter.save();
        painter.setClipPath(clip);
        // Filled and cropped to the square.
        const QSizeF image = m_thumbnail.size();
        // The larger ratio covers the square in both directions. For a 192 × 96 thumbnail and a
        // side of 22 it is 22 / 96, which draws 44 × 22 and lets the clip cut 11 from the left and
        // right.
        const double fill = std::max(side / image.width(), side / image.height());
        const QSizeF drawn = image * fill;
        painter.drawImage(QRectF(square.center().x() - drawn.width() / 2, square.center().y() - drawn.height() / 2,
                                 drawn.width(), drawn.height()),
                          m_thumbnail);
        // Lifts the clip again, or the label beside the thumbnail would be cut away.
        painter.restore();
        x += side + gap;
    } else if (!isImage()) {
        // Reached only for files; an image still without its thumbnail gets no icon, and its label
        // starts at the left margin, as sizeHint assumes.
        const FileKind kind = FileKind::of(std::get<ChatAttachment::File>(m_attachment.kind).url.toLocalFile(), false);
        const double icon = ChatStyle::length(11, z);
        Symbols::paint(painter, QRectF(x, middle - icon / 2, icon, icon), kind.symbol(),
                       ChatStyle::readableOnGlass(kind.tint().value_or(ChatStyle::secondary(this)), this));
        x += icon + gap;
    }
    const QFont font = ChatStyle::font(12, z);
    painter.setFont(font);
    painter.setPen(ChatStyle::primary(this));
    const double width = labelWidth();
    // The extra unit of width guards the last letter against rounding. Eliding in the middle keeps
    // the end of a long name, and with it the extension, readable.
    painter.drawText(QRectF(x, 0, width + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(label(), Qt::ElideMiddle, width));
}

} // namespace kestro
