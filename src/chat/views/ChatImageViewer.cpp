/*
 * Builds the large view of one chat image as a single column: header, divider, body. The
 * constructor does all the wiring and nothing replaces the image afterwards. A local file is
 * handed to PreviewWidget by its path, and the passed QImage is then ignored; otherwise that
 * bitmap is painted by ViewerBitmap, or a stretch fills the body when it is null. title() supplies
 * both the window title and the header label.
 */
#include "chat/views/ChatImageViewer.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "files/views/PreviewWidget.h"
#include "kit/FontSize.h"
#include "kit/PlainToolTip.h"
#include "kit/SymbolButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestro {

namespace {

// A web image fitted into the space offered, 16 pixels in, centred, never
// distorted.
class ViewerBitmap : public QWidget {
public:
    ViewerBitmap(const QImage& image, QWidget* parent) : QWidget(parent), m_image(image) {
        setAccessibleName(QStringLiteral("Image"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF room = QRectF(rect()).adjusted(16, 16, -16, -16);
        QSizeF size = m_image.deviceIndependentSize();
        // Scales up as well as down: a 464 × 100 picture in a room of 928 × 600 is shown at 928 ×
        // 200.
        size.scale(room.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(room.center());
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// The title on one line, cut at the end where it does not fit.
class ViewerTitle : public QLabel {
public:
    ViewerTitle(const QString& text, QWidget* parent) : QLabel(parent), m_full(text) {
        setTextFormat(Qt::PlainText);
        // Ignoring the text's width lets the label become narrower than its title; a long caption
        // would otherwise widen the dialog.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setPlainToolTip(this, text);
        setAccessibleName(text);
        setText(text);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cut from the full text, not from the label's current one, so that widening the window
        // brings the lost letters back.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

} // namespace

QString ChatImageViewer::title(const ChatMedia& media) {
    if (media.caption && !media.caption->isEmpty())
        return *media.caption;
    // An address ending in a slash has no file name and falls through to the plain word.
    if (media.url && !media.url->fileName().isEmpty())
        return media.url->fileName();
    return QStringLiteral("Image");
}

ChatImageViewer::ChatImageViewer(const ChatMedia& media, const QImage& image, QWidget* parent) : QDialog(parent) {
    // Closing deletes the dialog, also through reject(), so whoever keeps a pointer to it needs a
    // guarded one such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title(media));
    setMinimumSize(640, 480);
    resize(960, 720);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    column->addLayout(header);

    m_title = new ViewerTitle(title(media), this);
    m_title->setFont(FontSize::weighted(13, QFont::DemiBold));
    header->addWidget(m_title, 1);

    const bool isFile = media.url && media.url->isLocalFile();
    if (isFile) {
        const QString path = media.url->toLocalFile();
        auto* reveal = SymbolButton::header(QStringLiteral("folder"), QStringLiteral("Reveal in File Manager"), this);
        reveal->setFocusPolicy(Qt::StrongFocus);
        m_reveal = reveal;
        header->addWidget(reveal);
        // The path is captured by value because `media` is only borrowed during construction. The
        // routes are looked up at the click, not here.
        connect(reveal, &QAbstractButton::clicked, this, [this, path] { ChatContext::mediaRoutesOf(this).reveal(path); });
    }
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setFlat(true);
    m_done->setDefault(true);
    header->addWidget(m_done);
    // Escape also ends in reject(), so both ways of leaving give the same result.
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette lines = divider->palette();
    // A plain QFrame line is drawn in the WindowText colour, so the separator colour goes there.
    lines.setColor(QPalette::WindowText, ChatStyle::separator(this));
    divider->setPalette(lines);
    column->addWidget(divider);

    if (isFile) {
        m_preview = new PreviewWidget(media.url->toLocalFile(), this);
        column->addWidget(m_preview, 1);
    } else if (!image.isNull()) {
        column->addWidget(new ViewerBitmap(image, this), 1);
    } else {
        // Keeps the header and divider at the top when there is no body.
        column->addStretch(1);
    }
    // Otherwise the reveal button, which comes earlier in the tab order, could receive the first
    // focus.
    m_done->setFocus();
}

} // namespace kestro
