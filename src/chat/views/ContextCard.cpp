#include "chat/views/ContextCard.h"

#include "chat/ChatStatusInfo.h"
#include "chat/views/ChatCardDot.h"
#include "chat/views/ChatCardLabel.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "kit/SystemColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace kestro {

namespace {

// The bar of segments over the faint track of the whole window.
class ContextCardBar : public QWidget {
public:
    ContextCardBar(const ChatContextReport& report, QWidget* parent) : QWidget(parent), m_report(report) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(ContextCard::header(report));
        ChatContext::follow(this, [this] {
            setFixedHeight(ChatStyle::pixels(6, ChatContext::scaleOf(this)));
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setClipPath(track);
        p.fillRect(rect(), ChatStyle::quaternary(this));
        const double window = double(std::max<qint64>(m_report.window, 1));
        double x = 0;
        const QList<ChatContextReport::Category> used = ContextCard::usedCategories(m_report);
        for (int i = 0; i < used.size() && x < width(); ++i) {
            const double w = std::max(2.0, width() * double(used[i].tokens) / window);
            const QColor colour = ChatStyle::resolve(ContextCard::palette()[i % ContextCard::palette().size()], this);
            p.fillRect(QRectF(x, 0, w, height()), colour);
            x += w + 1;
        }
    }

private:
    ChatContextReport m_report;
};

} // namespace

ContextCard::ContextCard(const ChatContextReport& report, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* head = new ChatCardLabel(header(report), 12.5, this, QFont::Medium);
    head->setWordWrap(true);
    column->addWidget(head);
    column->addWidget(new ContextCardBar(report, this));
    auto* legend = new QVBoxLayout();
    column->addLayout(legend);
    QList<QHBoxLayout*> rows;
    for (const ChatContextReport::Category& category : report.categories) {
        auto* row = new QHBoxLayout();
        const int index = colourIndex(report, category);
        // A grey swatch for a category without a segment.
        row->addWidget(new ChatCardDot(
                           [index](const QWidget* w) {
                               return index < 0 ? ChatStyle::withAlpha(ChatStyle::secondary(w), 0.3)
                                                : ChatStyle::resolve(palette()[index], w);
                           },
                           this),
                       0, Qt::AlignVCenter);
        const auto shade = category.kind == QLatin1StringView("used") ? ChatCardLabel::Shade::secondary
                                                                        : ChatCardLabel::Shade::tertiary;
        row->addWidget(new ChatCardLabel(legendName(category), 12, this, QFont::Normal, shade), 1);
        auto* count = new ChatCardLabel(ChatStatusInfo::tokens(category.tokens), 12, this, QFont::Normal, shade);
        row->addWidget(count);
        legend->addLayout(row);
        rows.append(row);
    }
    ChatContext::follow(this, [this, column, legend, rows] {
        const double z = ChatContext::scaleOf(this);
        column->setSpacing(ChatStyle::pixels(10, z));
        legend->setSpacing(ChatStyle::pixels(3, z));
        for (QHBoxLayout* row : rows)
            row->setSpacing(ChatStyle::pixels(7, z));
    });
}

int ContextCard::percent(const ChatContextReport& report) {
    if (report.window < 1)
        return 0;
    const double share = std::min(double(report.used) / double(report.window), 1.0);
    return int(std::round(std::max(0.0, share) * 100));
}

QString ContextCard::header(const ChatContextReport& report) {
    QStringList parts;
    if (report.model)
        parts.append(ChatStatusInfo::displayName(*report.model));
    parts.append(ChatStatusInfo::tokens(report.used) + tr(" of ") + ChatStatusInfo::tokens(report.window) +
                 QStringLiteral(" (") + QString::number(percent(report)) + QStringLiteral("%)"));
    return parts.join(QStringLiteral(" · "));
}

QList<ChatContextReport::Category> ContextCard::usedCategories(const ChatContextReport& report) {
    QList<ChatContextReport::Category> used;
    for (const ChatContextReport::Category& category : report.categories)
        if (category.kind == QLatin1StringView("used") && category.tokens > 0)
            used.append(category);
    return used;
}

int ContextCard::colourIndex(const ChatContextReport& report, const ChatContextReport::Category& category) {
    const QList<ChatContextReport::Category> used = usedCategories(report);
    const qsizetype at = used.indexOf(category);
    return at < 0 ? -1 : int(at % palette().size());
}

const QList<DynamicColor>& ContextCard::palette() {
    static const QList<DynamicColor> colours = {
        SystemColors::blue(), SystemColors::purple(), SystemColors::teal(),   SystemColors::orange(),
        SystemColors::pink(), SystemColors::green(),  SystemColors::indigo(), SystemColors::yellow(),
        SystemColors::mint(), SystemColors::cyan(),
    };
    return colours;
}

QString ContextCard::legendName(const ChatContextReport::Category& category) {
    if (category.kind == QLatin1StringView("deferred"))
        return category.name + tr(" (loaded when needed)");
    return category.name;
}

} // namespace kestro
