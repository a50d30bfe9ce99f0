#include "kit/NoticeBar.h"

#include "kit/SymbolButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kestro {

NoticeBar::NoticeBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 6, 6);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
    auto* dismiss = SymbolButton::pane(QStringLiteral("xmark"), QStringLiteral("Dismiss"), this);
    connect(dismiss, &QAbstractButton::clicked, this, [this] {
        hide();
        Q_EMIT dismissed();
    });
    row->addWidget(dismiss, 0, Qt::AlignTop);
}

void NoticeBar::setText(const QString& text) {
    m_text->setText(text);
    setAccessibleName(text);
}

QPushButton* NoticeBar::addAction(const QString& title, std::function<void()> action) {
    auto* button = new QPushButton(title, this);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    // After the text and the actions before it, before the dismiss button.
    static_cast<QHBoxLayout*>(layout())->insertWidget(1 + m_actions++, button, 0, Qt::AlignVCenter);
    return button;
}

} // namespace kestro
