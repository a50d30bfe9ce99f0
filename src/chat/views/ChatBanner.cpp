#include "chat/views/ChatBanner.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/PixelMascot.h"
#include "chat/views/RemoteControlBadge.h"
#include "kit/PlainToolTip.h"
#include "platform/ColorMath.h"
#include "platform/Paths.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

namespace kestro {

BannerLine::BannerLine(Qt::TextElideMode elide, QWidget* parent) : QWidget(parent), m_elide(elide) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void BannerLine::setRuns(QList<Run> runs, double gap) {
    m_runs = std::move(runs);
    m_gap = gap;
    updateGeometry();
    update();
}

QString BannerLine::text() const {
    QStringList texts;
    for (const Run& run : m_runs)
        texts.append(run.text);
    return texts.join(u' ');
}

double BannerLine::ascent() const {
    double a = 0;
    for (const Run& run : m_runs)
        a = std::max(a, QFontMetricsF(run.font).ascent());
    return a;
}

QSize BannerLine::sizeHint() const {
    double width = 0, descent = 0;
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        const QFontMetricsF metrics(m_runs[i].font);
        width += metrics.horizontalAdvance(m_runs[i].text) + (i > 0 ? m_gap : 0);
        descent = std::max(descent, metrics.descent());
    }
    return QSize(qCeil(width) + 1, qCeil(ascent() + descent));
}

QSize BannerLine::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

QString BannerLine::shownText() const {
    QStringList shown;
    double x = 0;
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        const QFontMetricsF metrics(m_runs[i].font);
        const bool last = i + 1 == m_runs.size();
        shown.append(last ? metrics.elidedText(m_runs[i].text, m_elide, std::max(0.0, width() - x))
                          : m_runs[i].text);
        x += metrics.horizontalAdvance(m_runs[i].text) + m_gap;
    }
    return shown.join(u' ');
}

void BannerLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double baseline = ascent();
    double x = 0;
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        const Run& run = m_runs[i];
        const QFontMetricsF metrics(run.font);
        const bool last = i + 1 == m_runs.size();
        const QString text = last ? metrics.elidedText(run.text, m_elide, std::max(0.0, width() - x)) : run.text;
        QColor color = run.tone == Tone::primary     ? ChatStyle::primary(this)
                       : run.tone == Tone::secondary ? ChatStyle::secondary(this)
                                                     : ChatStyle::tertiary(this);
        painter.setFont(run.font);
        // Faded styles are composited first, so that they still read at 4.5:1.
        painter.setPen(ColorMath::reaching(color, palette().color(QPalette::Window), 4.5));
        painter.drawText(QPointF(x, baseline), text);
        x += metrics.horizontalAdvance(run.text) + m_gap;
    }
}

ChatBanner::ChatBanner(Opener::Function opener, QWidget* parent) : QWidget(parent) {
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_mascot = new PixelMascot(this);
    m_row->addWidget(m_mascot, 0, Qt::AlignVCenter);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_title = new BannerLine(Qt::ElideRight, this);
    m_model = new BannerLine(Qt::ElideRight, this);
    m_folder = new BannerLine(Qt::ElideMiddle, this);
    m_badge = new RemoteControlBadge(std::move(opener), this);
    for (QWidget* line : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_model),
                          static_cast<QWidget*>(m_folder), static_cast<QWidget*>(m_badge)})
        m_column->addWidget(line);
    m_row->addLayout(m_column);
    m_row->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ChatContext::follow(this, [this] { applyScale(); });
}

QString ChatBanner::abbreviated(const QUrl& folder) {
    QString path = folder.isLocalFile() ? folder.toLocalFile() : folder.path();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return Paths::withTilde(path);
}

QString ChatBanner::versionText() const { return m_status.version ? u'v' + *m_status.version : QString(); }

std::optional<QString> ChatBanner::modelLine() const {
    QStringList parts;
    for (const auto& part : {m_status.modelName, m_status.plan})
        if (part && !part->isEmpty())
            parts.append(*part);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

QString ChatBanner::folderLine() const { return abbreviated(m_status.folder); }

void ChatBanner::setStatus(const ChatStatusInfo& status) {
    m_status = status;
    m_badge->setRemote(status.remoteControl);
    const QString path = status.folder.isLocalFile() ? status.folder.toLocalFile() : status.folder.toString();
    setPlainToolTip(m_folder, path);
    applyScale();
}

void ChatBanner::applyScale() {
    const double z = ChatContext::scaleOf(this);
    m_row->setSpacing(ChatStyle::pixels(14, z));
    m_column->setSpacing(ChatStyle::pixels(2, z));
    m_mascot->setFixedSize(ChatStyle::pixels(44, z), ChatStyle::pixels(26, z));

    QList<BannerLine::Run> title{{tr("Claude Code"), ChatStyle::font(14, z, QFont::Bold), BannerLine::Tone::primary}};
    if (m_status.version)
        title.append({versionText(), ChatStyle::font(12, z), BannerLine::Tone::secondary});
    m_title->setRuns(title, ChatStyle::length(6, z));
    const std::optional<QString> model = modelLine();
    m_model->setVisible(model.has_value());
    m_model->setRuns({{model.value_or(QString()), ChatStyle::font(12.5, z), BannerLine::Tone::secondary}}, 0);
    m_folder->setRuns({{folderLine(), ChatStyle::font(12, z), BannerLine::Tone::tertiary}}, 0);

    QStringList texts{m_title->text()};
    if (model)
        texts.append(*model);
    texts.append(folderLine());
    if (!m_badge->text().isEmpty())
        texts.append(m_badge->text());
    setAccessibleName(texts.join(QStringLiteral(", ")));
    updateGeometry();
}

} // namespace kestro
