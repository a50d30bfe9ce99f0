#pragma once

#include "chat/engine/ChatAttachment.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace kestro {

class AttachmentChip;
class ChatDraft;

// The draft's attachments as a row of chips above the composer's text, in
// the draft's order, scrolling sideways when they outgrow it. Each chip
// has a remove button that takes its attachment (by id) out of the draft.
class AttachmentChips : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentChips(ChatDraft& draft, QWidget* parent = nullptr);

    QList<AttachmentChip*> chips() const { return m_chips; }

    QSize sizeHint() const override;

private:
    void showAttachments();

    QPointer<ChatDraft> m_draft;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_layout = nullptr;
    QList<AttachmentChip*> m_chips;
    double m_z = 1.0;
};

// One attachment: a small picture of an image (decoded off the main
// thread; "Image" alone until then, or when it does not decode) or the
// file kind's symbol and the file's name cut in its middle, then the remove
// button.
class AttachmentChip : public QWidget {
    Q_OBJECT
public:
    AttachmentChip(const ChatAttachment& attachment, std::function<void()> remove, QWidget* parent = nullptr);

    const ChatAttachment& attachment() const { return m_attachment; }
    QAbstractButton* removeButton() const { return m_remove; }
    // "Image", or the file's last name.
    QString label() const;
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isImage() const;
    double labelWidth() const;

    ChatAttachment m_attachment;
    QImage m_thumbnail;
    QAbstractButton* m_remove = nullptr;
    double m_z = 1.0;
};

} // namespace kestro
