#include "chat/views/ImageSheet.h"

#include "chat/ChatImageLoader.h"
#include "chat/views/ChatContext.h"
#include "chat/views/StatusMark.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kestro {

namespace {

// The image scaled to fit and centred, or a spinner while a web image has
// not come.
class ImageArea : public QWidget {
public:
    ImageArea(QWidget* parent, bool waits) : QWidget(parent) {
        setMinimumSize(360, 240);
        setMaximumSize(1400, 1000);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        if (waits) {
            m_spinner = new StatusMark(this);
            m_spinner->setAccessibleName(QStringLiteral("Loading"));
        }
        setAccessibleName(QStringLiteral("Image"));
    }
    void setImage(const QImage& image) {
        m_image = image;
        if (m_spinner)
            m_spinner->setVisible(image.isNull());
        update();
    }
    QSize sizeHint() const override { return QSize(900, 640); }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (m_spinner)
            m_spinner->move(rect().center() - m_spinner->rect().center());
    }
    void paintEvent(QPaintEvent*) override {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QSizeF size = m_image.deviceIndependentSize();
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(QRectF(rect()).center());
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
    StatusMark* m_spinner = nullptr;
};

} // namespace

ImageSheet::ImageSheet(const ChatImage& image, const QImage& loaded, QWidget* thumbnail)
    : QDialog(thumbnail), m_image(image), m_thumbnail(thumbnail) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Image"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_area = new ImageArea(this, image.url.has_value() && loaded.isNull());
    column->addWidget(m_area, 1, Qt::AlignCenter);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 12);
    column->addLayout(row);
    if (image.url) {
        const bool file = image.url->isLocalFile();
        if (file || ChatImageLoader::opensAsPage(*image.url)) {
            m_open = new QPushButton(file ? QStringLiteral("Open in Tab") : QStringLiteral("Open Page"), this);
            m_open->setAutoDefault(false);
            row->addWidget(m_open);
            connect(m_open, &QPushButton::clicked, this, &ImageSheet::openLocation);
        }
    }
    m_copy = new QPushButton(QStringLiteral("Copy"), this);
    m_copy->setAutoDefault(false);
    row->addWidget(m_copy);
    connect(m_copy, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setImage(m_loaded); });
    row->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setDefault(true);
    row->addWidget(m_done);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    setLoaded(loaded);
    m_done->setFocus();
}

void ImageSheet::setLoaded(const QImage& loaded) {
    m_loaded = loaded;
    m_copy->setVisible(!loaded.isNull());
    static_cast<ImageArea*>(m_area)->setImage(loaded);
}

// Closes the sheet first, then opens the location: a file as a document
// tab, a web page as a browser tab.
void ImageSheet::openLocation() {
    const QUrl url = *m_image.url;
    QPointer<QWidget> thumbnail = m_thumbnail;
    accept();
    QTimer::singleShot(0, thumbnail, [thumbnail, url] {
        if (thumbnail)
            ChatContext::openLink(thumbnail, url);
    });
}

} // namespace kestro
