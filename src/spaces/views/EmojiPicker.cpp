#include "spaces/views/EmojiPicker.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <unicode/uchar.h>

#include <algorithm>

namespace kestro {

EmojiPicker::EmojiPicker(QWidget* parent) : QWidget(parent, Qt::Popup) {
    setObjectName(QStringLiteral("emojiPicker"));
    setAccessibleName(QStringLiteral("Emoji"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    m_grid = new QListWidget(this);
    m_grid->setAccessibleName(QStringLiteral("Emoji"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setUniformItemSizes(true);
    m_grid->setGridSize(QSize(34, 34));
    m_grid->setFrameShape(QFrame::NoFrame);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
    font.setPixelSize(22);
    m_grid->setFont(font);
    for (const QString& e : emoji()) {
        auto* item = new QListWidgetItem(e, m_grid);
        item->setTextAlignment(Qt::AlignCenter);
        item->setSizeHint(QSize(34, 34));
    }
    column->addWidget(m_grid);
    resize(8 * 34 + 12 + m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4, 260);
    const auto choose = [this](QListWidgetItem* item) {
        if (!item)
            return;
        const QString e = item->text();
        close();
        Q_EMIT chosen(e);
    };
    connect(m_grid, &QListWidget::itemClicked, this, choose);
    connect(m_grid, &QListWidget::itemActivated, this, choose);
}

const QStringList& EmojiPicker::emoji() {
    static const QStringList list = [] {
        QStringList out;
        for (UChar32 c = 0x80; c <= 0x1FFFF; ++c) {
            if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION) && !u_hasBinaryProperty(c, UCHAR_EMOJI_COMPONENT)
                && !u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR))
                out << QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        }
        return out;
    }();
    return list;
}

void EmojiPicker::popUp(const QRect& anchor) {
    QPoint at(anchor.left(), anchor.bottom() + 4);
    if (QScreen* screen = QGuiApplication::screenAt(anchor.center())) {
        const QRect room = screen->availableGeometry();
        if (at.y() + height() > room.bottom())
            at.setY(anchor.top() - 4 - height());
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
        at.setY(std::max(at.y(), room.top()));
    }
    move(at);
    show();
    m_grid->setFocus();
}

} // namespace kestro
