#include "chat/views/ListeningRow.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/Waveform.h"
#include "platform/ColorMath.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QTextLayout>

namespace kestro {

namespace {

constexpr int kMaxLines = 2;
const QString kEllipsis = QStringLiteral("\u2026");

// The row reads as one static text; its waveform says nothing.
class RowText : public QAccessibleWidget {
public:
    explicit RowText(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

QAccessibleInterface* rowText(const QString& className, QObject* object) {
    if (className == QLatin1String("kestro::ListeningRow") && object && object->isWidgetType())
        return new RowText(static_cast<QWidget*>(object));
    return nullptr;
}

// The lines `text` takes in `width`.
int lineCount(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (++lines > kMaxLines)
            break;
    }
    layout.endLayout();
    return lines;
}

} // namespace

ListeningRow::ListeningRow(const QString& transcript, QWidget* parent) : QWidget(parent), m_transcript(transcript) {
    static const bool installed = [] {
        QAccessible::installFactory(rowText);
        return true;
    }();
    Q_UNUSED(installed);
    m_waveform = new Waveform(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(label());
    ChatContext::follow(this, [this] { applyScale(); });
}

void ListeningRow::setTranscript(const QString& transcript) {
    if (m_transcript == transcript)
        return;
    m_transcript = transcript;
    setAccessibleName(label());
    updateGeometry();
    update();
}

QString ListeningRow::label() const {
    // Emptiness of the text itself: a transcript of blanks was heard.
    return m_transcript.isEmpty() ? QStringLiteral("Listening") : QStringLiteral("Heard: ") + m_transcript;
}

void ListeningRow::applyScale() {
    m_z = ChatContext::scaleOf(this);
    setFont(ChatStyle::font(13, m_z));
    m_waveform->setFixedSize(ChatStyle::pixels(34, m_z), ChatStyle::pixels(16, m_z));
    updateGeometry();
    resizeEvent(nullptr);
    update();
}

QString ListeningRow::fitted(const QString& text, const QFont& font, double width) {
    if (width <= 0 || lineCount(text, font, width) <= kMaxLines)
        return text;
    // The shortest cut from the head that fits: the fit only improves as
    // the cut grows, so search for it.
    qsizetype low = 1, high = text.size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (lineCount(kEllipsis + text.mid(mid), font, width) <= kMaxLines)
            high = mid;
        else
            low = mid + 1;
    }
    // Keep a surrogate pair whole.
    if (low < text.size() && text[low].isLowSurrogate())
        ++low;
    return kEllipsis + text.mid(low);
}

QRectF ListeningRow::textRect() const {
    const double left = ChatStyle::length(34, m_z) + ChatStyle::length(10, m_z);
    return QRectF(left, 0, std::max(0.0, width() - left), height());
}

QString ListeningRow::shownText() const {
    return m_transcript.isEmpty() ? QStringLiteral("Listening\u2026") : fitted(m_transcript, font(), textRect().width());
}

QColor ListeningRow::textColor() const {
    const QColor background = palette().color(QPalette::Window);
    // The styles as drawn on this background, held to a readable contrast.
    const QColor ink = m_transcript.isEmpty() ? ChatStyle::tertiary(this) : ChatStyle::secondary(this);
    return ColorMath::reaching(ink, background, 4.5);
}

QSize ListeningRow::sizeHint() const {
    const int w = ChatStyle::pixels(34 + 10, m_z) + QFontMetrics(font()).horizontalAdvance(QStringLiteral("Listening\u2026"));
    return QSize(w, heightForWidth(std::max(w, width())));
}

QSize ListeningRow::minimumSizeHint() const {
    return QSize(ChatStyle::pixels(34 + 10, m_z), heightForWidth(ChatStyle::pixels(34 + 10, m_z) + 1));
}

int ListeningRow::heightForWidth(int width) const {
    const double textWidth = width - ChatStyle::length(34 + 10, m_z);
    const QString shown = m_transcript.isEmpty() ? QStringLiteral("Listening\u2026") : m_transcript;
    const int lines = textWidth > 0 ? std::clamp(lineCount(shown, font(), textWidth), 1, kMaxLines) : 1;
    const int text = lines * QFontMetrics(font()).lineSpacing();
    return std::max(text, ChatStyle::pixels(16, m_z));
}

void ListeningRow::resizeEvent(QResizeEvent*) {
    m_waveform->move(0, (height() - m_waveform->height()) / 2);
}

void ListeningRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = textRect();
    QTextLayout layout(shownText(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (int i = 0; i < kMaxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    painter.setPen(textColor());
    // Centred on the waveform's middle.
    layout.draw(&painter, QPointF(area.left(), (height() - y) / 2));
}

} // namespace kestro
