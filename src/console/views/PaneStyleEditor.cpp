#include "console/views/PaneStyleEditor.h"

#include "console/ConsolePane.h"
#include "console/PaneChat.h"
#include "console/PaneFonts.h"
#include "console/PaneStyle.h"
#include "console/PaneTheme.h"
#include "console/views/ConsoleColors.h"
#include "console/views/PaneStylePreview.h"
#include "console/views/ThemeSwatch.h"
#include "kit/FontSize.h"
#include "kit/PlainToolTip.h"
#include "kit/SlimScrollBar.h"
#include "platform/FixedFont.h"
#include "platform/Symbols.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace kestro {

namespace {

constexpr int kPadding = 18;
constexpr int kEditorSpacing = 16;
constexpr int kSectionSpacing = 8;
constexpr double kSectionTitle = 11;
constexpr int kSizeTextWidth = 40;

// A size symbol beside the slider, in the secondary text colour.
class SizeGlyph : public QWidget {
public:
    SizeGlyph(QString symbol, double size, QWidget* parent)
        : QWidget(parent), m_symbol(std::move(symbol)), m_size(size) {
        setFixedSize(int(std::ceil(size)) + 2, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
        Symbols::paint(painter, box, m_symbol, ConsoleColors::secondary(this));
    }

private:
    QString m_symbol;
    double m_size;
};

// The stepper, its text the size in points ("12.5 pt").
class SizeStepper : public QDoubleSpinBox {
public:
    explicit SizeStepper(QWidget* parent) : QDoubleSpinBox(parent) {
        setRange(PaneStyleEditor::kMinSize, PaneStyleEditor::kMaxSize);
        setSingleStep(PaneStyleEditor::kStep);
        setDecimals(1);
        setKeyboardTracking(false);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setFrame(false);
        lineEdit()->setReadOnly(true);
        setFont(FontSize::sized(font(), 11));
        // The size text's frame (wide enough for the widest text) and the arrows.
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        const int arrows = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this).width();
        const int text = std::max(kSizeTextWidth, fontMetrics().horizontalAdvance(QStringLiteral("24.5 pt")) + 6);
        setFixedWidth(text + arrows + 2);
    }
    QString textFromValue(double value) const override { return PaneStyleEditor::points(value); }
    double valueFromText(const QString& text) const override {
        QString number = text;
        number.remove(QStringLiteral(" pt"));
        return number.toDouble();
    }
};

const char kSectionTitleName[] = "sectionTitle";

QWidget* section(const QString& title, QWidget* content, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSectionSpacing);
    auto* label = new QLabel(title, box);
    label->setObjectName(kSectionTitleName);
    QFont f = FontSize::sized(label->font(), kSectionTitle);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    layout->addWidget(label);
    layout->addWidget(content);
    return box;
}

QWidget* row(QWidget* parent, int spacing) {
    auto* w = new QWidget(parent);
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return w;
}

std::optional<double> storedSize(double size) {
    if (size == PaneStyle::kDefaultFontSize)
        return std::nullopt;
    return size;
}

} // namespace

QString PaneStyleEditor::points(double size) {
    if (size == std::floor(size))
        return QString::number(qint64(size)) + QStringLiteral(" pt");
    return QString::asprintf("%.1f pt", size);
}

double PaneStyleEditor::roundedToHalf(double size) { return std::round(size * 2) / 2; }

QString PaneStyleEditor::projectWord(const ConsolePane& pane) {
    if (const PaneChat* chat = pane.chat())
        return QFileInfo(QDir::cleanPath(chat->folder())).fileName();
    return QStringLiteral("project");
}

PaneStyleEditor::PaneStyleEditor(std::shared_ptr<ConsolePane> pane, QWidget* parent)
    : QWidget(parent), m_pane(std::move(pane)) {
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kEditorSpacing);

    m_preview = new PaneStylePreview(this);
    m_preview->setProject(projectWord(*m_pane));
    layout->addWidget(m_preview);

    m_name = new QLineEdit(this);
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_name->setClearButtonEnabled(false);
    layout->addWidget(section(QStringLiteral("Name"), m_name, this));
    // Written as typed: an empty field removes the name; nothing is trimmed.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_pane->setName(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    });

    auto* colours = row(this, 6);
    for (const PaneTheme& theme : PaneTheme::all()) {
        auto* swatch = new ThemeSwatch(theme, colours);
        colours->layout()->addWidget(swatch);
        m_swatches.append(swatch);
        connect(swatch, &QAbstractButton::clicked, this, [this, id = theme.id] {
            PaneStyle style = m_pane->style();
            style.theme = id;
            m_pane->setStyle(style);
            sync();
        });
    }
    static_cast<QHBoxLayout*>(colours->layout())->addStretch(1);
    layout->addWidget(section(QStringLiteral("Colour"), colours, this));

    auto* fontBox = new QWidget(this);
    auto* fontLayout = new QVBoxLayout(fontBox);
    fontLayout->setContentsMargins(0, 0, 0, 0);
    fontLayout->setSpacing(kSectionSpacing);
    m_font = new QComboBox(fontBox);
    m_font->setAccessibleName(QStringLiteral("Font"));
    SlimScrollBar::apply(m_font->view()->verticalScrollBar());
    buildFontPicker();
    fontLayout->addWidget(m_font);
    connect(m_font, &QComboBox::activated, this, [this](int index) {
        const QString family = m_font->itemData(index).toString();
        if (family.isEmpty())
            return;
        PaneStyle style = m_pane->style();
        style.fontFamily = family == PaneStyle::kSystemMonospaceFamily ? std::nullopt : std::optional<QString>(family);
        m_pane->setStyle(style);
    });

    auto* sizes = row(fontBox, 8);
    auto* smaller = new SizeGlyph(QStringLiteral("textformat.size.smaller"), 9, sizes);
    m_slider = new QSlider(Qt::Horizontal, sizes);
    m_slider->setRange(int(kMinSize * kSliderScale), int(kMaxSize * kSliderScale));
    m_slider->setSingleStep(int(kStep * kSliderScale));
    m_slider->setPageStep(int(2 * kSliderScale));
    m_slider->setAccessibleName(QStringLiteral("Font size"));
    auto* larger = new SizeGlyph(QStringLiteral("textformat.size.larger"), 13, sizes);
    m_stepper = new SizeStepper(sizes);
    m_stepper->setAccessibleName(QStringLiteral("Font size step"));
    for (QWidget* w : {static_cast<QWidget*>(smaller), static_cast<QWidget*>(m_slider), static_cast<QWidget*>(larger),
                       static_cast<QWidget*>(m_stepper)})
        sizes->layout()->addWidget(w);
    static_cast<QHBoxLayout*>(sizes->layout())->setStretchFactor(m_slider, 1);
    fontLayout->addWidget(sizes);
    layout->addWidget(section(QStringLiteral("Font"), fontBox, this));
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int value) { setSize(roundedToHalf(double(value) / kSliderScale)); });
    connect(m_stepper, &QDoubleSpinBox::valueChanged, this, [this](double value) { setSize(value); });

    auto* buttons = row(this, 0);
    m_reset = new QPushButton(QStringLiteral("Reset Style"), buttons);
    m_default = new QPushButton(buttons);
    for (QPushButton* b : {m_reset, m_default}) {
        b->setFont(FontSize::sized(b->font(), 11));
        b->setAutoDefault(false);
    }
    buttons->layout()->addWidget(m_reset);
    static_cast<QHBoxLayout*>(buttons->layout())->addStretch(1);
    buttons->layout()->addWidget(m_default);
    layout->addWidget(buttons);
    connect(m_reset, &QPushButton::clicked, this, [this] { m_pane->resetStyle(); });
    connect(m_default, &QPushButton::clicked, this, [this] {
        PaneStyle::setNewPaneDefault(m_pane->style());
        m_savedAsDefault = true;
        sync();
    });

    // The saved mark lasts until the style changes; a new name leaves it.
    connect(m_pane.get(), &ConsolePane::styleChanged, this, [this] {
        m_savedAsDefault = false;
        sync();
    });
    connect(m_pane.get(), &ConsolePane::nameChanged, this, &PaneStyleEditor::sync);
    connect(m_pane.get(), &ConsolePane::labelChanged, this, &PaneStyleEditor::sync);
    connect(m_pane.get(), &ConsolePane::contentChanged, this,
            [this] { m_preview->setProject(projectWord(*m_pane)); });
    applyInk();
    sync();
}

void PaneStyleEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyInk();
}

void PaneStyleEditor::applyInk() {
    if (!m_stepper)
        return; // still being built
    // Only the text role is set, so the rest keeps following the editor.
    QPalette titles;
    titles.setColor(QPalette::WindowText, ConsoleColors::secondary(this));
    for (QLabel* label : findChildren<QLabel*>(QLatin1String(kSectionTitleName)))
        label->setPalette(titles);
    QPalette stepper;
    stepper.setColor(QPalette::Text, ConsoleColors::secondary(this));
    m_stepper->setPalette(stepper);
}

void PaneStyleEditor::buildFontPicker() {
    // The stored sentinel for the system's fixed-width font shows as the
    // family it stands for here.
    const QString systemFamily = FixedFont::system().family();
    for (const QString& family : PaneFonts::curated())
        m_font->addItem(family == PaneStyle::kSystemMonospaceFamily ? systemFamily : family, family);
    const int system = m_font->findData(PaneStyle::kSystemMonospaceFamily);
    if (system >= 0)
        setPlainItemToolTip(m_font, system, QStringLiteral("The system's fixed-width font (%1)").arg(systemFamily));
    if (PaneFonts::installed().isEmpty())
        return;
    m_font->insertSeparator(m_font->count());
    for (const QString& family : PaneFonts::installed())
        m_font->addItem(family, family);
}

void PaneStyleEditor::setSize(double size) {
    PaneStyle style = m_pane->style();
    style.fontSize = storedSize(size);
    m_pane->setStyle(style);
    sync();
}

void PaneStyleEditor::sync() {
    const PaneStyle& style = m_pane->style();
    m_preview->setStyle(style);
    if (m_name->text() != m_pane->nameText())
        m_name->setText(m_pane->nameText());
    m_name->setPlaceholderText(m_pane->defaultLabel());
    for (ThemeSwatch* swatch : m_swatches)
        swatch->setSelected(swatch->theme().id == style.theme);
    {
        const QSignalBlocker block(m_font);
        m_font->setCurrentIndex(m_font->findData(style.fontFamily.value_or(PaneStyle::kSystemMonospaceFamily)));
    }
    {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(int(std::lround(style.pointSize() * kSliderScale)));
    }
    {
        const QSignalBlocker block(m_stepper);
        m_stepper->setValue(style.pointSize());
    }
    m_reset->setEnabled(!(style.isPlainDefault() && !m_pane->name()));
    m_default->setText(m_savedAsDefault ? QStringLiteral("Saved as Default")
                                        : QStringLiteral("Use as Default for New Panes"));
    m_default->setEnabled(!m_savedAsDefault);
}

} // namespace kestro
