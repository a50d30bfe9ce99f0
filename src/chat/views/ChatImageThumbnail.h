#pragma once

#include "chat/ChatImageLoader.h"
#include "chat/engine/ChatImage.h"

#include <QAbstractButton>
#include <QDialog>
#include <QImage>
#include <QPointer>


namespace kestro {

// One image of the conversation at a bounded size: at most 2 × maxHeight
// wide and maxHeight high, never scaled above its own height. Inline bytes
// and local files are decoded off the main thread (a "photo" placeholder
// shows meanwhile, and stays when they cannot be read); a web image is
// fetched with a time-out, in a faint box that stays when it fails. A click
// opens the image full size in a window-modal sheet with "Open in Tab" (a
// file) or "Open Page" (a web page), "Copy" and "Done".
class ChatImageThumbnail : public QAbstractButton {
    Q_OBJECT
public:
    enum class Shows { placeholder, image, webBox };

    ChatImageThumbnail(const ChatImage& image, double maxHeight, QWidget* parent = nullptr);
    ~ChatImageThumbnail() override;

    // Loads again only for a different image.
    void setImage(const ChatImage& image);
    const ChatImage& image() const { return m_image; }
    void setMaxHeight(double maxHeight);

    const QImage& loaded() const { return m_loaded; }
    Shows shows() const;
    // Whether a load is under way.
    bool isLoading() const { return m_loading; }
    // The open sheet, if any.
    QDialog* sheet() const { return m_sheet; }
    void openSheet();

    // The size shown for an image of `natural` size.
    static QSizeF fitted(QSizeF natural, double maxHeight);
    // How long a web image may take.
    static constexpr int kFetchTimeoutMs = ChatImageLoader::kFetchTimeoutMs;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // A load ended, with an image or without.
    void loadFinished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void fetch(const QUrl& url);
    void finish(QImage image);
    // The device pixels the largest picture the thumbnail shows covers.
    QSize mostPixels() const;
    // Shows the picture in the open sheet, whole: a smaller kept copy until
    // its source is read again.
    void fillSheet();

    ChatImage m_image;
    double m_maxHeight;
    QImage m_loaded;
    bool m_loading = false;
    bool m_web = false;
    quint64 m_generation = 0;
    ChatImageLoader::Fetch m_fetch;
    QPointer<QDialog> m_sheet;
};

} // namespace kestro
