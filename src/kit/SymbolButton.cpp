/*
 * Paints an icon button by hand and splits its help text for the tool tip and the screen reader.
 * paintEvent() reads the hover, pressed and enabled states from Qt each time it draws, so the
 * button keeps no copy of them.
 */
#include "kit/SymbolButton.h"

#include "platform/KeyNames.h"
#include "platform/Symbols.h"

#include <QPainter>

namespace kestro {

SymbolButton::SymbolButton(const QString& symbol, const QString& help, QSize frame, double symbolSize,
                           QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_frame(frame), m_symbolSize(symbolSize) {
    setFixedSize(frame);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    // Makes Qt repaint as the pointer enters and leaves, which the hover background relies on.
    setAttribute(Qt::WA_Hover);
    setHelp(help);
}

SymbolButton* SymbolButton::header(const QString& symbol, const QString& help, QWidget* parent) {
    return new SymbolButton(symbol, help, QSize(26, 24), 12, parent);
}

SymbolButton* SymbolButton::pane(const QString& symbol, const QString& help, QWidget* parent) {
    return new SymbolButton(symbol, help, QSize(20, 20), 10, parent);
}

void SymbolButton::setSymbol(const QString& symbol) {
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolButton::setHelp(const QString& help) {
    const QString shown = KeyNames::visible(help);
    setToolTip(shown);
    // A screen reader names the control by what it does; the key that does
    // the same is its description ("New Terminal Tab", "Ctrl+N").
    // Read by hand: a pattern would be compiled as the first window is made.
    const qsizetype open = shown.endsWith(u')') ? shown.lastIndexOf(u'(') : -1;
    // The key counts only if the bracket opened last closes at the very end. "New Tab (Ctrl+N)"
    // has 16 characters and open = 8, giving the name "New Tab" and the 6 characters "Ctrl+N" from
    // index 9.
    if (open < 0 || shown.indexOf(u')', open) != shown.size() - 1) {
        setAccessibleName(shown);
        // Clears the key left by an earlier help text.
        setAccessibleDescription(QString());
        return;
    }
    qsizetype nameEnd = open;
    while (nameEnd > 0 && shown.at(nameEnd - 1).isSpace())
        --nameEnd;
    setAccessibleName(shown.left(nameEnd));
    setAccessibleDescription(shown.mid(open + 1, shown.size() - open - 2));
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = palette().color(QPalette::WindowText);
    if (underMouse() && isEnabled()) {
        QColor hover = color;
        hover.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    // Disabled comes first, so a disabled button is faint even while down.
    color.setAlphaF(isEnabled() ? (isDown() ? 0.85 : 0.6) : 0.25);
    // A 12 px symbol in a 26 × 24 frame starts at (7, 6).
    const QRectF icon(QPointF((width() - m_symbolSize) / 2, (height() - m_symbolSize) / 2),
                      QSizeF(m_symbolSize, m_symbolSize));
    Symbols::paint(painter, icon, m_symbol, color);
}

} // namespace kestro
