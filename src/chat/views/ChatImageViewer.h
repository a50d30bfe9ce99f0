#pragma once

#include "chat/ChatMedia.h"

#include <QDialog>
#include <QImage>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace kestro {

class PreviewWidget;

// One image of a chat message, large, window-modal over the chat's window:
// a header with the image's title, "Reveal in File Manager" for a file and
// "Done" (also Escape), a divider, then the file through the preview
// widget, or the web image's decoded bitmap fitted with a 16-pixel margin,
// or nothing while there is none. At least 640 × 480; it asks for
// 960 × 720.
class ChatImageViewer : public QDialog {
    Q_OBJECT
public:
    ChatImageViewer(const ChatMedia& media, const QImage& image, QWidget* parent);

    // The caption, else the address's file name, else "Image".
    static QString title(const ChatMedia& media);

    QLabel* titleLabel() const { return m_title; }
    QAbstractButton* revealButton() const { return m_reveal; }
    QPushButton* doneButton() const { return m_done; }
    // The preview of a file; none for a web image.
    PreviewWidget* preview() const { return m_preview; }

    QSize sizeHint() const override { return QSize(960, 720); }

private:
    QLabel* m_title;
    QAbstractButton* m_reveal = nullptr;
    QPushButton* m_done;
    PreviewWidget* m_preview = nullptr;
};

} // namespace kestro
