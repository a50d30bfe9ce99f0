#include "chat/views/ThinkingDisclosure.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatText.h"
#include "chat/views/FoldingArea.h"
#include "kit/SpringValue.h"
#include "platform/ColorMath.h"
#include "platform/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kestro {

namespace {

constexpr double kDisclosureResponse = 0.25;

// The folded line: the label and the chevron, one clickable rectangle.
class ThinkingLine : public QAbstractButton {
public:
    explicit ThinkingLine(QWidget* parent) : QAbstractButton(parent), m_turn(new SpringValue(this, kDisclosureResponse)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setText(ThinkingDisclosure::label());
        setAccessibleName(ThinkingDisclosure::label());
        setAccessibleDescription(ThinkingDisclosure::hint(false));
        connect(m_turn, &SpringValue::valueChanged, this, qOverload<>(&QWidget::update));
    }

    void setOpen(bool open) {
        setAccessibleDescription(ThinkingDisclosure::hint(open));
        m_turn->setTarget(open ? 1 : 0);
        update();
    }
    double turn() const { return m_turn->value(); }

    QSize sizeHint() const override {
        const double z = ChatContext::scaleOf(this);
        const QFontMetricsF metrics(font());
        const double width = metrics.horizontalAdvance(text()) + ChatStyle::length(5, z) + chevronSide();
        return QSize(qCeil(width), qCeil(std::max(metrics.height(), chevronSide())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = ColorMath::reaching(ChatStyle::secondary(this), palette().color(QPalette::Window), 4.5);
        const QFontMetricsF metrics(font());
        painter.setFont(font());
        painter.setPen(ink);
        const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        painter.drawText(QPointF(0, baseline), text());
        const double side = chevronSide();
        const double x = metrics.horizontalAdvance(text()) + ChatStyle::length(5, ChatContext::scaleOf(this));
        painter.translate(x + side / 2, height() / 2.0);
        painter.rotate(90 * m_turn->value());
        Symbols::paint(painter, QRectF(-side / 2, -side / 2, side, side), QStringLiteral("chevron.right"), ink);
        if (hasFocus()) {
            painter.resetTransform();
            painter.setPen(QPen(ChatStyle::tint(this), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
    }

private:
    double chevronSide() const { return ChatStyle::length(9, ChatContext::scaleOf(this)) * 1.2; }

    SpringValue* m_turn;
};

// The open reasoning: the text inset from a bar of fixed width as tall as
// the text.
class ReasoningBox : public QWidget {
public:
    explicit ReasoningBox(QWidget* parent) : QWidget(parent), m_text(new ChatText(this)) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(m_text);
    }
    ChatText* text() const { return m_text; }
    void setInset(int inset) { layout()->setContentsMargins(inset, 0, 0, 0); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(0, m_text->y(), ThinkingDisclosure::kBarWidth, m_text->height()),
                         ChatStyle::quaternary(this));
    }

private:
    ChatText* m_text;
};

} // namespace

ThinkingDisclosure::ThinkingDisclosure(const QString& text, QWidget* parent)
    : QWidget(parent), m_text(text), m_button(new ThinkingLine(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_button, 0, Qt::AlignLeft);
    m_fold = new FoldingArea(
        [this](QWidget* parent) {
            auto* box = new ReasoningBox(parent);
            box->setInset(ChatStyle::pixels(10, ChatContext::scaleOf(this)));
            styleReasoning(box->text());
            box->text()->setText(StyledText{m_text, {}});
            return box;
        },
        this);
    column->addWidget(m_fold);
    connect(m_button, &QAbstractButton::clicked, this, &ThinkingDisclosure::toggle);
    ChatContext::follow(this, [this] { applyScale(); });
}

void ThinkingDisclosure::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    if (ChatText* shown = reasoning())
        shown->setText(StyledText{m_text, {}});
}

void ThinkingDisclosure::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    static_cast<ThinkingLine*>(m_button)->setOpen(expanded);
    m_fold->setOpen(expanded);
}

ChatText* ThinkingDisclosure::reasoning() const {
    auto* box = static_cast<ReasoningBox*>(m_fold->content());
    return box ? box->text() : nullptr;
}

void ThinkingDisclosure::styleReasoning(ChatText* text) const {
    const double z = ChatContext::scaleOf(this);
    QFont font = ChatStyle::font(13, z);
    font.setItalic(true);
    text->setFont(font);
    text->setLineSpacing(ChatStyle::length(2, z));
    text->setColor(ColorMath::reaching(ChatStyle::secondary(this), palette().color(QPalette::Window), 4.5));
}

void ThinkingDisclosure::applyScale() {
    const double z = ChatContext::scaleOf(this);
    static_cast<QVBoxLayout*>(layout())->setSpacing(ChatStyle::pixels(6, z));
    m_button->setFont(ChatStyle::font(12.5, z));
    m_button->updateGeometry();
    if (auto* box = static_cast<ReasoningBox*>(m_fold->content())) {
        box->setInset(ChatStyle::pixels(10, z));
        styleReasoning(box->text());
    }
}

void ThinkingDisclosure::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyScale();
}

} // namespace kestro
