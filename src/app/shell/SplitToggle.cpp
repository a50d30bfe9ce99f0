#include "app/shell/SplitToggle.h"

#include "app/OpenTabs.h"
#include "kit/Shades.h"
#include "platform/KeyNames.h"
#include "platform/Symbols.h"

#include <QPainter>

namespace kestro {

SplitToggle::SplitToggle(OpenTabs& tabs, QWidget* parent) : QAbstractButton(parent), m_tabs(tabs) {
    setObjectName(QStringLiteral("splitToggle"));
    setFixedSize(26, 26);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, &m_tabs, [this] { m_tabs.toggleSplit(); });
    connect(&m_tabs, &OpenTabs::splitTabIDChanged, this, &SplitToggle::refresh);
    refresh();
}

bool SplitToggle::isSplitOpen() const { return m_tabs.splitTabID().has_value(); }

QString SplitToggle::symbol() const {
    return isSplitOpen() ? QStringLiteral("rectangle.split.2x1.fill") : QStringLiteral("rectangle.split.2x1");
}

void SplitToggle::refresh() {
    const bool open = isSplitOpen();
    setToolTip(KeyNames::visible(open ? QStringLiteral("Close Split View (⌥⌘\\)") : QStringLiteral("Split View (⌥⌘\\)")));
    setAccessibleName(open ? QStringLiteral("Close split view") : QStringLiteral("Split view"));
    update();
}

void SplitToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = isSplitOpen() ? Shades::tint(this) : Shades::secondary(this);
    const QRectF box(QPointF((width() - 12) / 2.0, (height() - 12) / 2.0), QSizeF(12, 12));
    Symbols::paint(p, box, symbol(), color);
}

} // namespace kestro
