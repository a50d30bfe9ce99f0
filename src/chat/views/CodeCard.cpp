#include "chat/views/CodeCard.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatText.h"
#include "chat/views/HorizontalScroll.h"
#include "files/SyntaxHighlighter.h"
#include "kit/ContinuousCorners.h"
#include "kit/SlimScrollBar.h"
#include "kit/SpringValue.h"
#include "kit/Theme.h"
#include "platform/Symbols.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestro {

namespace {

constexpr qsizetype kMostColoured = 40000;
constexpr double kCopyResponse = 0.2;
constexpr std::chrono::milliseconds kCopiedFor{1400};

const QHash<QString, QString>& displayNames() {
    static const QHash<QString, QString> names{
        {"js", "JavaScript"}, {"ts", "TypeScript"}, {"tsx", "TSX"},   {"jsx", "JSX"},        {"py", "Python"},
        {"sh", "Shell"},      {"bash", "Shell"},    {"zsh", "Shell"}, {"console", "Shell"},  {"json", "JSON"},
        {"yml", "YAML"},      {"yaml", "YAML"},     {"html", "HTML"}, {"css", "CSS"},        {"md", "Markdown"},
        {"swift", "Swift"},   {"rs", "Rust"},       {"go", "Go"},     {"rb", "Ruby"},        {"diff", "Diff"},
        {"sql", "SQL"},
    };
    return names;
}

const QHash<QString, QString>& aliases() {
    static const QHash<QString, QString> table{
        {"javascript", "js"}, {"typescript", "ts"}, {"python", "py"}, {"shell", "sh"},
        {"console", "sh"},    {"rust", "rs"},       {"ruby", "rb"},   {"c++", "cpp"},
        {"objc", "m"},        {"kotlin", "kt"},     {"xml", "xml"},
    };
    return table;
}

QColor tokenColor(TokenKind kind, const QWidget* view) {
    const auto syntax = [view](DynamicColor (*color)()) { return ChatStyle::resolve(color(), view); };
    switch (kind.kind) {
    case TokenKind::heading:
    case TokenKind::strong:
    case TokenKind::emphasis:
        return ChatStyle::primary(view);
    case TokenKind::keyword:
        return syntax(Theme::Syntax::keyword);
    case TokenKind::type:
        return syntax(Theme::Syntax::type);
    case TokenKind::function:
        return syntax(Theme::Syntax::function);
    case TokenKind::string:
    case TokenKind::code:
        return syntax(Theme::Syntax::string);
    case TokenKind::number:
        return syntax(Theme::Syntax::number);
    case TokenKind::comment:
        return syntax(Theme::Syntax::comment);
    case TokenKind::property:
        return syntax(Theme::Syntax::property);
    case TokenKind::tag:
        return syntax(Theme::Syntax::tag);
    case TokenKind::link:
    case TokenKind::marker:
        return syntax(Theme::Syntax::marker);
    case TokenKind::quote:
        return ChatStyle::secondary(view);
    }
    return ChatStyle::primary(view);
}

// Whether `i` lies between two characters of `text` (not inside a
// surrogate pair).
bool isCharacterBoundary(const QString& text, qsizetype i) {
    return i == 0 || i == text.size() || !(text[i].isLowSurrogate() && text[i - 1].isHighSurrogate());
}

// "Copy" with its symbol, turning into "Copied" with a check mark: the
// symbols cross-fade on a spring, in the secondary colour, then the tint.
class CopyButton : public QAbstractButton {
public:
    explicit CopyButton(QWidget* parent) : QAbstractButton(parent), m_fade(new SpringValue(this, kCopyResponse)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("Copy Code"));
        setAccessibleDescription(QStringLiteral("Copy Code"));
        setText(QStringLiteral("Copy"));
        setAccessibleName(text());
        connect(m_fade, &SpringValue::valueChanged, this, [this] { update(); });
    }

    void setCopied(bool copied) {
        setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
        setAccessibleName(text());
        m_fade->setTarget(copied ? 1.0 : 0.0);
        updateGeometry();
        update();
    }
    void setScale(double z) {
        m_z = z;
        setFont(ChatStyle::font(11, z));
        updateGeometry();
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // Room for the longer title, so the header does not jump.
        const int label = std::max(metrics.horizontalAdvance(QStringLiteral("Copied")),
                                   metrics.horizontalAdvance(QStringLiteral("Copy")));
        return QSize(int(symbolSize() + ChatStyle::length(4, m_z)) + label + 2, metrics.height() + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double v = m_fade->value();
        const QColor secondary = ChatStyle::secondary(this);
        const QColor tint = ChatStyle::tint(this);
        QColor color;
        color.setRgbF(secondary.redF() + (tint.redF() - secondary.redF()) * v,
                      secondary.greenF() + (tint.greenF() - secondary.greenF()) * v,
                      secondary.blueF() + (tint.blueF() - secondary.blueF()) * v,
                      secondary.alphaF() + (tint.alphaF() - secondary.alphaF()) * v);
        if (isDown())
            color = ChatStyle::withAlpha(color, 0.7);
        const double s = symbolSize();
        const QRectF symbol(0, (height() - s) / 2, s, s);
        if (v < 1)
            Symbols::paint(painter, symbol, QStringLiteral("doc.on.doc"), ChatStyle::withAlpha(color, 1 - v));
        if (v > 0)
            Symbols::paint(painter, symbol, QStringLiteral("checkmark"), ChatStyle::withAlpha(color, v));
        painter.setPen(color);
        painter.setFont(font());
        const QRectF label(s + ChatStyle::length(4, m_z), 0, width() - s, height());
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    double symbolSize() const { return QFontMetricsF(font()).ascent() * 0.95; }

    SpringValue* m_fade;
    double m_z = 1.0;
};

// A hairline in the separator colour at half its strength.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ChatStyle::withAlpha(ChatStyle::separator(this), 0.5));
    }
};

} // namespace

CodeCard::CodeCard(std::optional<QString> language, QString code, QWidget* parent, Timers timers)
    : QWidget(parent), m_timers(timers ? std::move(timers) : Timers(&OneShotTimer::create)) {
    setAttribute(Qt::WA_StyledBackground, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    m_title = new QLabel(m_header);
    m_title->setTextFormat(Qt::PlainText);
    header->addWidget(m_title);
    header->addStretch(1);
    auto* copy = new CopyButton(m_header);
    m_copy = copy;
    header->addWidget(copy);
    column->addWidget(m_header);

    m_divider = new Divider(this);
    column->addWidget(m_divider);

    m_padding = new QWidget;
    auto* padded = new QVBoxLayout(m_padding);
    m_text = new ChatText(m_padding);
    m_text->setWrapping(false);
    m_text->setAccessibleName(QStringLiteral("Code"));
    padded->addWidget(m_text);
    m_scroll = new HorizontalScroll(m_padding, this);
    m_scroll->setShowsIndicator(true);
    // The bar lies on the card's fill.
    SlimScrollBar::apply(m_scroll->horizontalScrollBar(), [](const QWidget* view) {
        return ChatStyle::resolve(Theme::Syntax::codeBackground(), view);
    });
    column->addWidget(m_scroll);

    connect(m_copy, &QAbstractButton::clicked, this, &CodeCard::copy);
    m_language = std::move(language);
    m_code = std::move(code);
    m_title->setText(title());
    m_dark = ChatStyle::isDark(this);
    recolor();
    ChatContext::follow(this, [this] { applyScale(); });
}

CodeCard::~CodeCard() = default;

QString CodeCard::title() const { return m_language ? displayName(*m_language) : QStringLiteral("Code"); }

QString CodeCard::displayName(const QString& word) {
    const auto known = displayNames().constFind(word.toLower());
    if (known != displayNames().cend())
        return *known;
    if (word.isEmpty())
        return word;
    // The first character as a person sees it, upper-cased.
    const qsizetype first = word[0].isHighSurrogate() && word.size() > 1 ? 2 : 1;
    return word.left(first).toUpper() + word.mid(first);
}

Language CodeCard::language(const std::optional<QString>& word) {
    if (!word)
        return Language::plain;
    QString extension = word->toLower();
    if (const auto alias = aliases().constFind(extension); alias != aliases().cend())
        extension = *alias;
    return Language::detect(QStringLiteral("code.") + extension);
}

StyledText CodeCard::highlighted(const QString& code, const std::optional<QString>& word, const QWidget* view) {
    StyledText styled{code, {}};
    const Language detected = language(word);
    if (code.size() >= kMostColoured || detected == Language::text || detected == Language::plain)
        return styled;
    for (const SyntaxToken& token : SyntaxHighlighter::tokens(code, detected)) {
        const qsizetype start = token.range.location;
        const qsizetype end = token.range.end();
        if (start < 0 || token.range.length <= 0 || end > code.size() || !isCharacterBoundary(code, start) ||
            !isCharacterBoundary(code, end))
            continue;
        QTextLayout::FormatRange range;
        range.start = int(start);
        range.length = int(token.range.length);
        range.format.setForeground(tokenColor(token.kind, view));
        styled.formats.append(range);
    }
    return styled;
}

void CodeCard::setContent(std::optional<QString> language, QString code) {
    if (language == m_language && code == m_code)
        return;
    m_language = std::move(language);
    m_code = std::move(code);
    m_title->setText(title());
    recolor();
}

void CodeCard::recolor() { m_text->setText(highlighted(m_code, m_language, this)); }

void CodeCard::applyScale() {
    const double z = ChatContext::scaleOf(this);
    static_cast<QHBoxLayout*>(m_header->layout())
        ->setContentsMargins(ChatStyle::pixels(12, z), ChatStyle::pixels(6, z), ChatStyle::pixels(12, z),
                             ChatStyle::pixels(6, z));
    QFont titleFont = ChatStyle::font(11, z, QFont::Medium);
    m_title->setFont(titleFont);
    static_cast<CopyButton*>(m_copy)->setScale(z);
    const int padding = ChatStyle::pixels(12, z);
    m_padding->layout()->setContentsMargins(padding, padding, padding, padding);
    m_text->setFont(ChatStyle::monospaced(12.5, z));
    m_text->setLineSpacing(ChatStyle::length(2, z));
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, ChatStyle::secondary(this));
    m_title->setPalette(p);
    m_text->setColor(ChatStyle::primary(this));
}

void CodeCard::copy() {
    QGuiApplication::clipboard()->setText(m_code);
    setCopied(true);
    std::erase_if(m_resets, [](const std::unique_ptr<OneShotTimer>& t) { return !t->isActive(); });
    auto reset = m_timers();
    reset->start(kCopiedFor, [this] { setCopied(false); });
    m_resets.push_back(std::move(reset));
}

void CodeCard::setCopied(bool copied) {
    m_copied = copied;
    static_cast<CopyButton*>(m_copy)->setCopied(copied);
}

void CodeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPen border(ChatStyle::withAlpha(ChatStyle::separator(this), 0.5));
    border.setWidthF(0.5);
    painter.setPen(border);
    painter.setBrush(ChatStyle::resolve(Theme::Syntax::codeBackground(), this));
    ContinuousCorners::draw(painter, area, 10);
}

void CodeCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && ChatStyle::isDark(this) != m_dark) {
        m_dark = ChatStyle::isDark(this);
        recolor();
        applyScale();
    }
}

} // namespace kestro
