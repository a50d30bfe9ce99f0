#include "kit/UnavailableView.h"

#include "kit/FontSize.h"
#include "kit/GlassButton.h"
#include "kit/Shades.h"
#include "platform/ColorMath.h"
#include "platform/Symbols.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestro {

namespace {

class SymbolIcon : public QWidget {
public:
    SymbolIcon(const QString* symbol, QWidget* parent) : QWidget(parent), m_symbol(symbol) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A faint mark, yet one that reaches 3:1 on the text background
        // (aimed a little higher: the screen rounds it to whole levels).
        Symbols::paint(p, QRectF(rect()), *m_symbol,
                       ColorMath::reaching(Shades::tertiary(this), Shades::textBackground(this), 3.1));
    }

private:
    const QString* m_symbol;
};

} // namespace

UnavailableView::UnavailableView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    // Centred by the stretches above and below and by each part's own
    // alignment: the texts take the whole width and wrap only where it
    // ends (a wrapping label left to pick its own width picks a narrow one).
    auto* layout = new QVBoxLayout(this);
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(24, margins.top(), 24, margins.bottom());
    layout->setSpacing(8);
    layout->addStretch(1);
    m_icon = new SymbolIcon(&m_symbol, this);
    m_icon->setObjectName(QStringLiteral("unavailableSymbol"));
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    QFont titleFont = FontSize::sized(m_title->font(), 17);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);
    m_description = new QLabel(this);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setForegroundRole(QPalette::PlaceholderText);
    m_description->hide();
    layout->addWidget(m_description);
    m_button = new QPushButton(this);
    m_button->hide();
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    layout->addSpacing(4);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void UnavailableView::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    m_icon->update();
}

void UnavailableView::setTitle(const QString& title) {
    m_title->setText(title);
    setAccessibleName(title);
}

void UnavailableView::setDescription(const QString& description) {
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
}

void UnavailableView::setAction(const QString& title, std::function<void()> action) {
    m_button->setText(title);
    m_button->setAccessibleName(title);
    m_button->setVisible(!title.isEmpty());
    m_action = std::move(action);
}

void UnavailableView::useGlassAction() {
    auto* glass = new GlassButton(m_button->text(), this);
    glass->setVisible(!m_button->isHidden());
    connect(glass, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    delete layout()->replaceWidget(m_button, glass);
    delete m_button;
    m_button = glass;
}

void UnavailableView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The description a step stronger than secondary text, which would fall
    // below 4.5:1 on a light background.
    QColor description = Shades::primary(this);
    description.setAlphaF(0.62f);
    for (auto [label, color] : {std::pair{m_title, Shades::primary(this)}, std::pair{m_description, description}}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
}

QString UnavailableView::title() const { return m_title->text(); }
QString UnavailableView::description() const { return m_description->text(); }

} // namespace kestro
