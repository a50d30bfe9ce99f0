#pragma once

#include "chat/engine/ChatImage.h"

#include <QDialog>
#include <QImage>

class QPushButton;

namespace kestro {

// An image of the chat at full size, window-modal over the chat's window:
// the image scaled to fit (a spinner while a web image has not come), then
// "Open in Tab" for a file or "Open Page" for a web page, "Copy" for a
// decoded image, and "Done", the default button. The openers go through
// the chat's link handler once the sheet has closed.
class ImageSheet : public QDialog {
    Q_OBJECT
public:
    ImageSheet(const ChatImage& image, const QImage& loaded, QWidget* thumbnail);

    void setLoaded(const QImage& loaded);

    QPushButton* openButton() const { return m_open; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* doneButton() const { return m_done; }

private:
    void openLocation();

    ChatImage m_image;
    QImage m_loaded;
    QWidget* m_thumbnail;
    QWidget* m_area;
    QPushButton* m_open = nullptr;
    QPushButton* m_copy;
    QPushButton* m_done;
};

} // namespace kestro
