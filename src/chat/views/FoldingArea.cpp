#include "chat/views/FoldingArea.h"

#include "kit/SpringValue.h"

#include <QVBoxLayout>

namespace kestro {

namespace {

constexpr double kFoldResponse = 0.25;

} // namespace

FoldingArea::FoldingArea(Make make, QWidget* parent)
    : QWidget(parent), m_make(std::move(make)), m_box(new QVBoxLayout(this)),
      m_fold(new SpringValue(this, kFoldResponse)) {
    m_box->setContentsMargins(0, 0, 0, 0);
    setMaximumHeight(0);
    hide();
    connect(m_fold, &SpringValue::valueChanged, this, &FoldingArea::step);
}

void FoldingArea::setOpen(bool open) {
    if (open == m_open)
        return;
    m_open = open;
    if (open) {
        if (!m_content) {
            m_content = m_make(this);
            m_box->addWidget(m_content);
        }
        show();
    }
    m_fold->setTarget(open ? 1 : 0);
    step(m_fold->value());
}

void FoldingArea::step(double value) {
    if (!m_open && value <= 0.001) {
        delete m_content;
        m_content = nullptr;
        setMaximumHeight(0);
        hide();
        return;
    }
    if (m_open && value >= 0.999) {
        setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    const int full = m_box->totalSizeHint().height();
    setMaximumHeight(std::max(0, qRound(full * value)));
}

} // namespace kestro

