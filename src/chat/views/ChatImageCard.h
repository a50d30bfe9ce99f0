#pragma once

#include "chat/ChatImageLoader.h"
#include "chat/ChatMedia.h"
#include "chat/views/ChatImageViewer.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointer>

class QMenu;

namespace kestro {

class StatusMark;

// An image item of a chat message: the picture at most at its own width
// and never wider than 520 pixels, in the media-card chrome. A click opens
// it large (ChatImageViewer); its menu reveals or opens its source and
// copies the picture or its address. A file is read and decoded off the
// main thread at once, and only when it is a regular file of at most
// 64 MB. A web picture is not fetched until the user asks: until then the
// card offers "Load Image" with the address's host. Meanwhile, and when
// nothing usable came, the card is a 240 × 160 placeholder.
class ChatImageCard : public QAbstractButton {
    Q_OBJECT
public:
    enum class Face { waiting, loading, failed, picture };

    explicit ChatImageCard(const ChatMedia& media, QWidget* parent = nullptr);
    ~ChatImageCard() override;

    // Loads again only for another address.
    void setMedia(const ChatMedia& media);
    const ChatMedia& media() const { return m_media; }

    Face face() const;
    const QImage& image() const { return m_image; }
    // Fetches a waiting web picture (the click on "Load Image").
    void loadWebImage();

    void openViewer();
    ChatImageViewer* viewer() const { return m_viewer; }
    // Puts the whole picture on the clipboard (at once, or once the file
    // is read again when the card keeps a smaller copy).
    void copyImage();
    // The context menu of the picture face; none for a placeholder.
    QMenu* makeMenu(QWidget* parent);

    static constexpr double kMaxWidth = 520;
    // The size of a picture of `natural` size given `width` to fill.
    static QSizeF fitted(QSizeF natural, double width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // A load ended, with a picture or without.
    void loadFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void load();
    void finish(QImage image);
    void updateFace();
    void onClicked();

    ChatMedia m_media;
    QImage m_image;
    bool m_failed = false;
    bool m_loading = false;
    quint64 m_generation = 0;
    ChatImageLoader::Fetch m_fetch;
    QPointer<ChatImageViewer> m_viewer;
    StatusMark* m_spinner;
};

} // namespace kestro
