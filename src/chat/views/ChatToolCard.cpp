#include "chat/views/ChatToolCard.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatImageThumbnail.h"
#include "chat/views/ChatLinkButton.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/FoldingArea.h"
#include "chat/views/HeaderText.h"
#include "chat/views/HorizontalScroll.h"
#include "chat/views/StatusMark.h"
#include "chat/views/ToolCardHeader.h"
#include "chat/views/ToolDetails.h"
#include "kit/ContinuousCorners.h"
#include "kit/PlainToolTip.h"
#include "platform/VisibleText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>

namespace kestro {

namespace {

std::atomic<qint64> g_statsComputations{0};

const QString kCountMinus = QStringLiteral("\u2212");
constexpr double kResultImageHeight = 140;

} // namespace

ChatToolCard::ChatToolCard(const ChatToolCall& call, QWidget* parent)
    : QWidget(parent), m_header(new ToolCardHeader(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);

    m_verb = new HeaderText(m_header, HeaderText::Style::secondary);
    m_object = new HeaderText(m_header, HeaderText::Style::primary);
    m_chip = new HeaderText(m_header, HeaderText::Style::chip);
    m_link = new ChatLinkButton(m_header);
    m_added = new HeaderText(m_header, HeaderText::Style::added);
    m_removed = new HeaderText(m_header, HeaderText::Style::removed);
    for (QWidget* w : std::initializer_list<QWidget*>{m_verb, m_link, m_object, m_chip, m_added, m_removed})
        m_header->titleRow()->addWidget(w);
    connect(m_link, &QAbstractButton::clicked, this, [this] {
        if (m_call.filePath)
            ChatContext::openLink(this, QUrl::fromLocalFile(*m_call.filePath));
    });
    connect(m_header, &QAbstractButton::clicked, this, &ChatToolCard::toggle);
    connect(m_header, &ToolCardHeader::hoverChanged, this, [this] { update(); });

    auto* images = new QWidget;
    m_stripRow = new QHBoxLayout(images);
    m_stripRow->addStretch(1);
    m_strip = new HorizontalScroll(images, this);
    m_strip->hide();
    column->addWidget(m_strip);

    m_fold = new FoldingArea(
        [this](QWidget* parent) { return new ToolDetails(m_call, parent); }, this);
    column->addWidget(m_fold);

    m_call = call;
    m_presentation = ToolPresentation(call);
    m_stats = LineDiff::stats(call.edits);
    ++g_statsComputations;
    showHeader();
    showImages();
    ChatContext::follow(this, [this] { applyScale(); });
}

ChatToolCard::~ChatToolCard() = default;

qint64 ChatToolCard::statsComputations() { return g_statsComputations.load(); }

void ChatToolCard::setCall(const ChatToolCall& call) {
    if (call == m_call)
        return;
    const bool editsChanged = call.edits != m_call.edits;
    m_call = call;
    m_presentation = ToolPresentation(call);
    if (editsChanged) {
        m_stats = LineDiff::stats(call.edits);
        ++g_statsComputations;
    }
    showHeader();
    showImages();
    if (auto* shown = details())
        shown->setCall(call);
}

void ChatToolCard::showHeader() {
    m_header->setSymbol(m_presentation.symbol);
    m_header->setAccessibleName(m_presentation.label());
    m_header->statusMark()->setStatus(m_call.status);
    static_cast<HeaderText*>(m_verb)->setText(m_presentation.verb);
    const bool hasObject = !m_presentation.object.isEmpty();
    const bool link = hasObject && m_call.filePath.has_value();
    const bool chip = hasObject && !link && m_presentation.isCode;
    m_link->setVisible(link);
    m_chip->setVisible(chip);
    m_object->setVisible(hasObject && !link && !chip);
    if (link) {
        m_link->setTitle(m_presentation.object);
        setPlainToolTip(m_link, VisibleText::escaped(*m_call.filePath));
    }
    static_cast<HeaderText*>(chip ? m_chip : m_object)->setText(m_presentation.object);
    const bool edits = !m_call.edits.isEmpty();
    m_added->setVisible(edits);
    m_removed->setVisible(edits);
    m_added->setText(QStringLiteral("+") + QString::number(m_stats.added));
    m_removed->setText(kCountMinus + QString::number(m_stats.removed));
}

// One thumbnail per result image, by position; shown open or closed.
void ChatToolCard::showImages() {
    const double z = ChatContext::scaleOf(this);
    const QList<ChatImage>& images = m_call.resultImages;
    while (m_thumbnails.size() > images.size())
        delete m_thumbnails.takeLast();
    for (qsizetype i = 0; i < images.size(); ++i) {
        if (i < m_thumbnails.size()) {
            m_thumbnails[i]->setImage(images[i]);
            m_thumbnails[i]->setMaxHeight(kResultImageHeight * z);
            continue;
        }
        auto* thumbnail = new ChatImageThumbnail(images[i], kResultImageHeight * z, m_strip->widget());
        m_stripRow->insertWidget(int(i), thumbnail, 0, Qt::AlignVCenter);
        m_thumbnails.append(thumbnail);
    }
    m_strip->setVisible(!images.isEmpty());
    m_stripRow->setContentsMargins(ChatStyle::pixels(10, z), 0, ChatStyle::pixels(10, z), ChatStyle::pixels(8, z));
    m_stripRow->setSpacing(ChatStyle::pixels(8, z));
}

void ChatToolCard::applyScale() {
    const double z = ChatContext::scaleOf(this);
    showImages();
    m_link->setFont(ChatStyle::font(12.5, z));
    m_fold->box()->setContentsMargins(ChatStyle::pixels(10, z), 0, ChatStyle::pixels(10, z), ChatStyle::pixels(10, z));
}

void ChatToolCard::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_header->setOpen(expanded);
    m_fold->setOpen(expanded);
    update();
}

bool ChatToolCard::isHovering() const { return m_header->isHovering(); }

QString ChatToolCard::diffSize() const {
    return m_call.edits.isEmpty() ? QString() : m_added->text() + QLatin1Char(' ') + m_removed->text();
}

ToolDetails* ChatToolCard::details() const { return static_cast<ToolDetails*>(m_fold->content()); }

double ChatToolCard::fillOpacity() const { return m_expanded || isHovering() ? 1.0 : 0.6; }

void ChatToolCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor fill = ChatStyle::quinary(this);
    painter.setBrush(ChatStyle::withAlpha(fill, fill.alphaF() * fillOpacity()));
    ContinuousCorners::draw(painter, rect(), 9);
}

} // namespace kestro
