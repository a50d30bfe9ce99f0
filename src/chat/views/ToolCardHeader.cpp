#include "chat/views/ToolCardHeader.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/StatusMark.h"
#include "kit/ContinuousCorners.h"
#include "kit/SpringValue.h"
#include "platform/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kestro {

namespace {

constexpr double kChevronResponse = 0.25;

// A symbol drawn in a colour of the chat's scheme, turned by `turn` × 90°
// and faded by `opacity` when given.
class SymbolMark : public QWidget {
public:
    SymbolMark(QWidget* parent, double size, QColor (*color)(const QWidget*))
        : QWidget(parent), m_size(size), m_color(color) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setSymbol(const QString& name) {
        m_name = name;
        update();
    }
    void setWidthFactor(double factor) { m_widthFactor = factor; }
    std::function<double()> turn;
    std::function<double()> opacity;

    QSize sizeHint() const override {
        const double z = ChatContext::scaleOf(this);
        const double side = ChatStyle::length(m_size, z) * 1.2;
        return QSize(qRound(m_widthFactor > 0 ? ChatStyle::length(m_widthFactor, z) : side), qRound(side));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double alpha = opacity ? opacity() : 1.0;
        if (alpha <= 0 || m_name.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(alpha);
        const double side = ChatStyle::length(m_size, ChatContext::scaleOf(this));
        painter.translate(QRectF(rect()).center());
        if (turn)
            painter.rotate(90 * turn());
        Symbols::paint(painter, QRectF(-side / 2, -side / 2, side, side), m_name, m_color(this));
    }

private:
    double m_size;
    QColor (*m_color)(const QWidget*);
    QString m_name;
    double m_widthFactor = 0;
};

} // namespace

ToolCardHeader::ToolCardHeader(QWidget* parent)
    : QAbstractButton(parent), m_row(new QHBoxLayout(this)), m_title(new QHBoxLayout),
      m_turn(new SpringValue(this, kChevronResponse)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleDescription(QStringLiteral("Shows details"));
    auto* symbol = new SymbolMark(this, 11, &ChatStyle::secondary);
    symbol->setWidthFactor(16);
    m_symbol = symbol;
    m_status = new StatusMark(this);
    auto* chevron = new SymbolMark(this, 9, &ChatStyle::tertiary);
    chevron->setSymbol(QStringLiteral("chevron.right"));
    chevron->turn = [this] { return m_turn->value(); };
    chevron->opacity = [this] { return chevronShown() ? 1.0 : 0.0; };
    m_chevron = chevron;
    m_title->setContentsMargins(0, 0, 0, 0);
    m_row->addWidget(m_symbol);
    m_row->addLayout(m_title, 0);
    m_row->addStretch(1);
    m_row->addWidget(m_status);
    m_row->addWidget(m_chevron);
    connect(m_turn, &SpringValue::valueChanged, m_chevron, [this] { m_chevron->update(); });
    ChatContext::follow(this, [this] { applyScale(); });
}

void ToolCardHeader::applyScale() {
    const double z = ChatContext::scaleOf(this);
    m_row->setContentsMargins(ChatStyle::pixels(10, z), ChatStyle::pixels(6, z), ChatStyle::pixels(10, z),
                              ChatStyle::pixels(6, z));
    m_row->setSpacing(ChatStyle::pixels(7, z));
    m_title->setSpacing(ChatStyle::pixels(5, z));
    setFont(ChatStyle::font(12.5, z));
    m_symbol->updateGeometry();
    m_chevron->updateGeometry();
}

void ToolCardHeader::setSymbol(const QString& symbol) {
    if (symbol == m_symbolName)
        return;
    m_symbolName = symbol;
    static_cast<SymbolMark*>(m_symbol)->setSymbol(symbol);
}

void ToolCardHeader::setOpen(bool open) {
    if (open == m_open)
        return;
    m_open = open;
    setAccessibleDescription(open ? QStringLiteral("Hides details") : QStringLiteral("Shows details"));
    m_turn->setTarget(open ? 1 : 0);
    m_chevron->update();
}

void ToolCardHeader::setGroupStyle(bool group) {
    m_group = group;
    update();
    m_chevron->update();
}

void ToolCardHeader::paintEvent(QPaintEvent*) {
    if (!m_group)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ChatStyle::withAlpha(ChatStyle::quinary(this), ChatStyle::quinary(this).alphaF() * 0.6));
    ContinuousCorners::draw(painter, rect(), 9);
}

void ToolCardHeader::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    m_chevron->update();
    Q_EMIT hoverChanged(true);
}

void ToolCardHeader::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    m_chevron->update();
    Q_EMIT hoverChanged(false);
}

} // namespace kestro
