#include "files/views/EditorScreen.h"

#include "files/EditorDocument.h"
#include "files/FileKind.h"
#include "files/WordCount.h"
#include "files/views/CodeEditor.h"
#include "files/views/KestroTextView.h"
#include "files/views/PreviewWidget.h"
#include "kit/FontSize.h"
#include "kit/PlainToolTip.h"
#include "kit/Shades.h"
#include "kit/TranslucentFill.h"
#include "kit/UnavailableView.h"
#include "kit/WindowAppearance.h"
#include "platform/ColorMath.h"
#include "platform/Symbols.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>

namespace kestro {

namespace {

constexpr int kPillInset = 12;
// The least contrast of the pill's texts against the capsule.
constexpr double kTextContrast = 4.5;

// The warning sign and "Not saved", in red.
class NotSavedLabel : public QWidget {
public:
    explicit NotSavedLabel(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addSpacing(12);
        m_text = new QLabel(QStringLiteral("Not saved"), this);
        m_text->setTextFormat(Qt::PlainText);
        row->addWidget(m_text);
        setAccessibleName(QStringLiteral("Not saved"));
    }
    void setFontAndColor(const QFont& font, const QColor& color) {
        m_text->setFont(font);
        QPalette palette = m_text->palette();
        palette.setColor(QPalette::WindowText, color);
        m_text->setPalette(palette);
        m_color = color;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double side = 11;
        Symbols::paint(p, QRectF(0, (height() - side) / 2, side, side), QStringLiteral("exclamationmark.triangle.fill"),
                       m_color);
    }

private:
    QLabel* m_text;
    QColor m_color = Qt::red;
};

} // namespace

StatusPill::StatusPill(EditorDocument& document, QWidget* parent) : QWidget(parent), m_document(document) {
    setObjectName(QStringLiteral("statusPill"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    m_notSaved = new NotSavedLabel(this);
    m_position = new QLabel(this);
    m_language = new QLabel(this);
    for (QLabel* label : {m_position, m_language})
        label->setTextFormat(Qt::PlainText);
    row->addWidget(m_notSaved);
    row->addWidget(m_position);
    row->addWidget(m_language);

    QFont caption = FontSize::sized(font(), 10);
    m_position->setFont(caption);
    m_language->setFont(caption);

    for (auto signal :
         {&EditorDocument::saveErrorChanged, &EditorDocument::cursorLineChanged, &EditorDocument::cursorColumnChanged})
        connect(&m_document, signal, this, &StatusPill::refresh);
    // Prose shows its words, counted apart from the key presses.
    if (document.language().isProse()) {
        m_words = new WordCount(document, this);
        connect(m_words, &WordCount::changed, this, &StatusPill::refresh);
    }
    applyColors();
    refresh();
    // The pill may be made before it is in its window (a restored
    // document), so its text takes the window's appearance when it gets there.
    WindowAppearance::follow(this, [this](bool) { applyColors(); });
}

QColor StatusPill::fill(bool dark) { return dark ? QColor(60, 60, 64, 190) : QColor(250, 250, 252, 200); }

// The Parts' strengths (secondary for the position, tertiary for the
// language), deepened where they would read below 4.5:1 on the capsule.
// The capsule lets what lies under it show through: the editor's
// background or the ink of its text, so the texts reach 4.5:1 over both.
void StatusPill::applyColors() {
    const bool dark = WindowAppearance::isDark(this);
    const QColor background = Shades::textBackground(this);
    const QColor behind[] = {ColorMath::over(fill(dark), background),
                             ColorMath::over(fill(dark), ColorMath::over(Shades::primary(this), background))};
    const auto readable = [&behind](QColor ink) {
        for (const QColor& under : behind)
            ink = ColorMath::reaching(ink, under, kTextContrast);
        return ink;
    };
    QPalette palette = m_position->palette();
    palette.setColor(QPalette::WindowText, readable(Shades::secondary(this)));
    m_position->setPalette(palette);
    palette.setColor(QPalette::WindowText, readable(Shades::tertiary(this)));
    m_language->setPalette(palette);
    static_cast<NotSavedLabel*>(m_notSaved)->setFontAndColor(m_position->font(), readable(QColor(0xff, 0x3b, 0x30)));
}

void StatusPill::setCompact(bool compact) {
    if (m_compact == compact)
        return;
    m_compact = compact;
    refresh();
}

QStringList StatusPill::texts() const {
    QStringList texts;
    if (!m_notSaved->isHidden())
        texts << QStringLiteral("Not saved");
    if (!m_position->isHidden())
        texts << m_position->text();
    texts << m_language->text();
    return texts;
}

void StatusPill::refresh() {
    const QString error = m_document.saveError();
    m_notSaved->setVisible(!error.isEmpty());
    setPlainToolTip(m_notSaved, error);
    const Language language = m_document.language();
    if (m_words) {
        const std::optional<int> words = m_words->count();
        m_position->setText(words ? tr("%1 words").arg(*words) : QString());
        m_position->setVisible(words.has_value() && !m_compact);
    } else {
        m_position->setText(tr("Ln %1, Col %2").arg(m_document.cursorLine()).arg(m_document.cursorColumn()));
        m_position->setVisible(!m_compact);
    }
    m_language->setText(language.displayName());
    setAccessibleName(texts().join(QStringLiteral(", ")));
    adjustSize();
    Q_EMIT changed();
}

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    const bool dark = Shades::primary(this).red() > 128;
    // It moves with the editor's edge, so it repaints on every step of a
    // seam drag.
    drawTranslucentRoundedRect(p, capsule, radius, QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 22), 1),
                             fill(dark));
}

EditorScreen::EditorScreen(EditorDocument& document, Opener::Function open, QWidget* parent)
    : QWidget(parent), m_document(document), m_open(std::move(open)) {
    setObjectName(QStringLiteral("editorScreen"));
    // A document restored behind the shown tabs is read once it shows.
    m_document.load();
    connect(&m_document, &EditorDocument::urlChanged, this, &EditorScreen::choose);
    connect(&m_document, &EditorDocument::loadErrorChanged, this, &EditorScreen::choose);
    choose();
}

PreviewWidget* EditorScreen::preview() const { return qobject_cast<PreviewWidget*>(m_view.data()); }
UnavailableView* EditorScreen::unavailable() const { return qobject_cast<UnavailableView*>(m_view.data()); }

void EditorScreen::choose() {
    const QString url = m_document.url();
    Content content = Content::editor;
    if (FileKind::of(url, false).isPreview())
        content = Content::preview;
    else if (!m_document.loadError().isEmpty())
        content = Content::unavailable;

    if (m_chosen && content == m_content) {
        if (content == Content::preview)
            preview()->setUrl(url);
        else if (content == Content::unavailable)
            unavailable()->setDescription(m_document.loadError());
        if (content == Content::unavailable)
            unavailable()->setTitle(QStringLiteral("Can’t Open ") + QFileInfo(url).fileName());
        return;
    }
    m_chosen = true;
    m_content = content;
    delete m_view;
    delete m_pill;
    m_pill = nullptr;
    switch (content) {
    case Content::preview:
        m_view = new PreviewWidget(url, this);
        break;
    case Content::unavailable: {
        auto* view = new UnavailableView(this);
        view->setSymbol(QStringLiteral("doc.questionmark"));
        view->setTitle(QStringLiteral("Can’t Open ") + QFileInfo(url).fileName());
        view->setDescription(m_document.loadError());
        view->setAction(QStringLiteral("Open with Default App"), [this] {
            if (m_open)
                m_open(QFileInfo(m_document.url()).absoluteFilePath());
        });
        m_view = view;
        break;
    }
    case Content::editor:
        m_view = makeEditor();
        m_pill = new StatusPill(m_document, this);
        connect(m_pill, &StatusPill::changed, this, &EditorScreen::placePill);
        break;
    }
    m_view->setGeometry(rect());
    m_view->show();
    if (m_pill) {
        m_pill->raise();
        m_pill->show();
        placePill();
    }
}

QWidget* EditorScreen::makeEditor() { return new CodeEditor(m_document, this); }

void EditorScreen::placePill() {
    if (!m_pill || m_placing)
        return;
    const QScopedValueRollback placing(m_placing, true);
    // In a narrow editor the pill drops the position first, then hides,
    // rather than lie over a good part of the code.
    m_pill->setCompact(false);
    m_pill->adjustSize();
    if (m_pill->sizeHint().width() > width() / 2) {
        m_pill->setCompact(true);
        m_pill->adjustSize();
    }
    m_pill->setVisible(m_pill->sizeHint().width() + 2 * kPillInset <= width());
    const QSize size = m_pill->sizeHint();
    m_pill->setGeometry(width() - kPillInset - size.width(), height() - kPillInset - size.height(), size.width(),
                        size.height());
    // No line runs on under the pill: the text keeps out of its band.
    if (auto* editor = qobject_cast<CodeEditor*>(m_view))
        editor->textView()->setBottomReserve(m_pill->isVisibleTo(this) ? size.height() + 2 * kPillInset : 0);
}

void EditorScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
    placePill();
}

void EditorScreen::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Shades::textBackground(this));
}

} // namespace kestro
