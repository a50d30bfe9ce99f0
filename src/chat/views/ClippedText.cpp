#include "chat/views/ClippedText.h"

#include "chat/TextClip.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatLinkButton.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatText.h"
#include "chat/views/HorizontalScroll.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kestro {

ClippedText::ClippedText(const QString& label, const QString& text, std::optional<QColor> tint, int limit,
                         QWidget* parent)
    : QWidget(parent), m_label(label), m_text(text), m_tint(tint), m_limit(limit), m_column(new QVBoxLayout(this)),
      m_caption(new QLabel(this)), m_padding(new QWidget), m_view(new ChatText(m_padding)),
      m_toggle(new ChatLinkButton(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_caption->setTextFormat(Qt::PlainText);
    m_view->setWrapping(false);
    m_view->setAccessibleName(label);
    auto* padded = new QVBoxLayout(m_padding);
    padded->addWidget(m_view);
    m_scroll = new HorizontalScroll(m_padding, this);
    m_column->addWidget(m_caption);
    m_column->addWidget(m_scroll);
    m_column->addWidget(m_toggle, 0, Qt::AlignLeft);
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { setShowsAll(!m_showsAll); });
    ChatContext::follow(this, [this] { applyScale(); });
    show_();
}

void ClippedText::setLabel(const QString& label) {
    m_label = label;
    m_view->setAccessibleName(label);
    applyScale();
}

void ClippedText::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    show_();
}

void ClippedText::setTint(std::optional<QColor> tint) {
    m_tint = tint;
    applyScale();
}

void ClippedText::setShowsAll(bool all) {
    if (all == m_showsAll)
        return;
    m_showsAll = all;
    show_();
}

void ClippedText::show_() {
    m_view->setText(StyledText{TextClip::shown(m_text, m_limit, m_showsAll), {}});
    const bool clipped = TextClip::isClipped(m_text, m_limit);
    m_toggle->setVisible(clipped);
    if (clipped)
        m_toggle->setTitle(m_showsAll ? QStringLiteral("Show less")
                                      : QStringLiteral("Show more (%1 lines)").arg(TextClip::lineCount(m_text)));
    updateGeometry();
}

void ClippedText::applyScale() {
    const double z = ChatContext::scaleOf(this);
    m_column->setSpacing(ChatStyle::pixels(4, z));
    QFont caption = ChatStyle::font(9.5, z, QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    m_caption->setFont(caption);
    m_caption->setText(m_label.toUpper());
    const QColor tint = m_tint ? ChatStyle::readable(*m_tint, this) : QColor();
    QPalette p = m_caption->palette();
    p.setColor(QPalette::WindowText, m_tint ? tint : ChatStyle::secondary(this));
    m_caption->setPalette(p);
    const int padding = ChatStyle::pixels(8, z);
    m_padding->layout()->setContentsMargins(padding, padding, padding, padding);
    m_view->setFont(ChatStyle::monospaced(11.5, z));
    m_view->setColor(m_tint ? tint : ChatStyle::primary(this));
    m_toggle->setFont(ChatStyle::font(11, z));
}

void ClippedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ChatStyle::paintTextBlock(painter, m_scroll->geometry(), ChatContext::scaleOf(this), this);
}

void ClippedText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyScale();
}

} // namespace kestro
