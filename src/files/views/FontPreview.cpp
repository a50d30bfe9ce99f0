#include "files/views/FontPreview.h"

#include "kit/FontSize.h"
#include "kit/Shades.h"

#include <QFontDatabase>
#include <QPainter>

namespace kestro {

FontPreview::FontPreview(QByteArray data, QWidget* parent) : QWidget(parent), m_data(std::move(data)) {
    setAccessibleName(QStringLiteral("Font sample"));
}

FontPreview::~FontPreview() { unregister(); }

void FontPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_fontId >= 0)
        return;
    m_fontId = QFontDatabase::addApplicationFontFromData(m_data);
    const QStringList families = m_fontId >= 0 ? QFontDatabase::applicationFontFamilies(m_fontId) : QStringList();
    if (families.isEmpty()) {
        unregister();
        m_family.clear();
        Q_EMIT failed();
        return;
    }
    m_family = families.first();
    update();
}

void FontPreview::hideEvent(QHideEvent* event) {
    unregister();
    QWidget::hideEvent(event);
}

void FontPreview::unregister() {
    if (m_fontId >= 0)
        QFontDatabase::removeApplicationFont(m_fontId);
    m_fontId = -1;
}

void FontPreview::paintEvent(QPaintEvent*) {
    if (m_family.isEmpty())
        return;
    QPainter p(this);
    p.setPen(Shades::primary(this));
    QFont caption = FontSize::sized(font(), 13);
    int y = 28;
    const int x = 28;
    p.setFont(caption);
    p.drawText(QPoint(x, y), m_family);
    y += 20;
    static const QString lines[] = {
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
        QStringLiteral("abcdefghijklmnopqrstuvwxyz"),
        QStringLiteral("0123456789 !?&@#%()[]{}"),
    };
    QFont sample(m_family);
    for (const QString& line : lines) {
        FontSize::apply(sample, 28);
        p.setFont(sample);
        y += QFontMetrics(sample).height();
        p.drawText(QPoint(x, y), line);
    }
    for (int px : {12, 18, 24, 36, 48, 64}) {
        FontSize::apply(sample, px);
        p.setFont(sample);
        y += QFontMetrics(sample).height() + 6;
        if (y > height())
            break;
        p.drawText(QPoint(x, y), QStringLiteral("The quick brown fox jumps over the lazy dog"));
    }
}

} // namespace kestro
