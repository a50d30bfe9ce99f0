#include "menubar/views/AttentionPreview.h"

#include "kit/ClaudeMark.h"
#include "kit/ChromeScheme.h"
#include "kit/ContinuousCorners.h"
#include "kit/FontSize.h"
#include "kit/PlainLabel.h"
#include "kit/SidebarInk.h"
#include "kit/WindowAppearance.h"
#include "platform/ColorMath.h"
#include "platform/FixedFont.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr Popover::Arrow kPreviewArrow{.radius = 10, .depth = 8, .width = 18};
// The preview's text is small: the edges of its glyphs never reach the full
// ink, so the ink itself goes a little past 4.5:1.
constexpr double kTextContrast = 5.0;

QColor alpha(QColor color, double a) {
    color.setAlphaF(float(a));
    return color;
}

QFont textFont(double pixels, QFont::Weight weight = QFont::Normal, QFont base = QFont()) {
    return FontSize::weighted(pixels, weight, std::move(base));
}

// The colours of the preview in a scheme: its background, and text that
// reaches 4.5:1 on it.
struct Ink {
    QColor background;
    QColor primary;
    QColor secondary;
    QColor tertiary;
    QColor quaternary; // fills: the number discs and the detail box

    static Ink of(bool dark) {
        Ink ink;
        ink.background = WindowAppearance::palette(dark).color(QPalette::Window);
        ink.primary = ColorMath::reaching(primaryInk(dark), ink.background, kTextContrast);
        ink.secondary = ColorMath::reaching(secondaryInk(dark), ink.background, kTextContrast);
        ink.tertiary = ColorMath::reaching(SidebarInk::tertiary(dark), ink.background, kTextContrast);
        ink.quaternary = dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 18);
        return ink;
    }
    // `color` over the background, as text on `fill` over it needs it.
    QColor on(const QColor& color, const QColor& fill) const {
        return ColorMath::reaching(color, ColorMath::over(fill, background), kTextContrast);
    }
};

// A short text on a capsule: the kind of request, a choice's number. With
// a fixed size it is a disc.
class Tag : public QWidget {
public:
    Tag(const QString& text, const QFont& font, const QColor& fill, const QColor& ink, QWidget* parent)
        : QWidget(parent), m_text(text), m_fill(fill), m_ink(ink) {
        setAccessibleName(text);
        setFont(font);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF m(font());
        return {int(std::ceil(m.horizontalAdvance(m_text))) + 12, int(std::ceil(m.height())) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        const QRectF r = rect();
        ContinuousCorners::draw(p, r, r.height() / 2);
        p.setPen(m_ink);
        p.drawText(r, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor m_fill;
    QColor m_ink;
};

// The kind of request, in capitals, on a capsule of the Claude colour.
QWidget* makeKindBadge(const QString& kind, const Ink& ink, QWidget* parent) {
    const QColor fill = alpha(ClaudeMark::clay(), 0.15);
    auto* tag = new Tag(kind.toUpper(), textFont(9.5, QFont::Bold), fill, ink.on(ClaudeMark::clay(), fill), parent);
    tag->setObjectName(QStringLiteral("attentionKind"));
    return tag;
}

// A choice's number on a small disc.
QWidget* numberDisc(int number, const Ink& ink, QWidget* parent) {
    auto* tag = new Tag(QString::number(number), textFont(10.5, QFont::DemiBold), ink.quaternary,
                        ink.on(ink.secondary, ink.quaternary), parent);
    tag->setFixedSize(16, 16);
    return tag;
}

// The detail on a rounded box, wrapped and cut after its tenth line.
class DetailBox : public QWidget {
public:
    static constexpr int kPadding = 8;

    DetailBox(const QString& text, bool fixedPitch, const Ink& ink, QWidget* parent)
        : QWidget(parent), m_text(text), m_fill(alpha(ink.quaternary, ink.quaternary.alphaF() * 0.5)),
          m_ink(ink.on(ink.secondary, m_fill)) {
        setObjectName(QStringLiteral("attentionDetail"));
        setAccessibleName(text);
        const QFont base = fixedPitch ? FixedFont::system() : QFont();
        setFont(textFont(11.5, QFont::Normal, base));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QFontMetricsF m(font());
        return int(std::ceil(lines(width).size() * m.lineSpacing())) + 2 * kPadding;
    }
    QSize sizeHint() const override { return {AttentionPreview::kWidth, heightForWidth(AttentionPreview::kWidth)}; }

    // The text of each line shown at `width`.
    QStringList lines(int width) const {
        QStringList out;
        const double room = std::max(1, width - 2 * kPadding);
        for (const QString& paragraph : m_text.split(u'\n')) {
            QTextLayout layout(paragraph, font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(room);
                out << paragraph.mid(line.textStart(), line.textLength());
                if (out.size() > AttentionPreview::kDetailLines)
                    break;
            }
            layout.endLayout();
            if (paragraph.isEmpty() && out.isEmpty())
                out << QString();
            if (out.size() > AttentionPreview::kDetailLines)
                break;
        }
        if (out.size() > AttentionPreview::kDetailLines) {
            out = out.mid(0, AttentionPreview::kDetailLines);
            // The last line shown says that more follows.
            const QFontMetricsF m(font());
            const QChar ellipsis(0x2026);
            QString last = m.elidedText(out.last().trimmed(), Qt::ElideRight, room - m.horizontalAdvance(ellipsis));
            if (!last.endsWith(ellipsis))
                last += ellipsis;
            out.last() = last;
        }
        return out;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        ContinuousCorners::draw(p, QRectF(rect()), 6);
        p.setPen(m_ink);
        const QFontMetricsF m(font());
        double y = kPadding;
        for (const QString& line : lines(width())) {
            p.drawText(QRectF(kPadding, y, width() - 2 * kPadding, m.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                       line);
            y += m.lineSpacing();
        }
    }

private:
    QString m_text;
    QColor m_fill;
    QColor m_ink;
};

} // namespace

AttentionPreview::AttentionPreview(const AttentionItem& item, const QString& sender, QWidget* anchor)
    : PopoverWindow(anchor, Focus::none, Side::trailing), m_sender(sender) {
    setArrow(kPreviewArrow);
    const bool dark = anchor ? SidebarInk::isDark(anchor) : false;
    setObjectName(QStringLiteral("attentionPreview"));
    setAccessibleName(sender + QStringLiteral(" asks: ") + item.message);
    WindowAppearance::setWindowAppearance(this, dark);
    const Ink ink = Ink::of(dark);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(kPreviewArrow.depth) + 16, 16, int(kPreviewArrow.depth) + 16, 16);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* mark = new ClaudeMark(ClaudeMark::clay(), this);
    mark->setFixedSize(14, 14);
    heading->addWidget(mark, 0, Qt::AlignVCenter);
    QLabel* name = plainLabel(sender, textFont(12, QFont::DemiBold), ink.primary, this);
    name->setObjectName(QStringLiteral("attentionSender"));
    heading->addWidget(name, 0, Qt::AlignVCenter);
    m_kind = makeKindBadge(item.kind, ink, this);
    heading->addWidget(m_kind, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    column->addLayout(heading);

    m_message = plainLabel(item.message, textFont(13, QFont::Medium), ink.primary, this);
    m_message->setObjectName(QStringLiteral("attentionMessage"));
    m_message->setWordWrap(true);
    column->addWidget(m_message);

    if (!item.options.isEmpty()) {
        auto* choices = new QVBoxLayout;
        choices->setSpacing(5);
        for (int i = 0; i < item.options.size(); ++i) {
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            line->addWidget(numberDisc(i + 1, ink, this), 0, Qt::AlignTop);
            QLabel* option = plainLabel(item.options.at(i), textFont(12), ink.primary, this);
            option->setWordWrap(true);
            m_choices << option;
            line->addWidget(option, 1);
            choices->addLayout(line);
        }
        column->addLayout(choices);
    }

    if (item.detail) {
        m_detail = new DetailBox(*item.detail, item.kind == QLatin1String("Permission"), ink, this);
        column->addWidget(m_detail);
    }

    QLabel* hint = plainLabel(QStringLiteral("Click to open this Claude"), textFont(10.5), ink.tertiary, this);
    column->addWidget(hint);

    const int width = kWidth + 2 * int(kPreviewArrow.depth);
    setFixedWidth(width);
    column->activate();
    resize(width, column->totalHeightForWidth(width));
}

QStringList AttentionPreview::detailLines() const {
    return m_detail ? static_cast<const DetailBox*>(m_detail)->lines(kWidth) : QStringList();
}

} // namespace kestro
