#include "spaces/views/EmojiPicker.h"

#include "kit/SlimScrollBar.h"

#include <QFontDatabase>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

#include <unicode/uchar.h>

namespace kestro {

EmojiPicker::EmojiPicker(QWidget* anchor) : PopoverWindow(anchor, Focus::grab, Side::below) {
    setGap(3);
    setLeftAligned(true);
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
    SlimScrollBar::apply(m_grid->verticalScrollBar());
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
    resize(8 * 34 + 12 + m_grid->verticalScrollBar()->sizeHint().width() + 4, 260);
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

void EmojiPicker::popUp() {
    PopoverWindow::popUp();
    m_grid->setFocus();
}

} // namespace kestro
