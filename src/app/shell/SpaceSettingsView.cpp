#include "app/shell/SpaceSettingsView.h"

#include "app/Workspace.h"
#include "platform/Appearance.h"
#include "platform/ColorMath.h"
#include "platform/Symbols.h"
#include "spaces/views/EmojiPicker.h"
#include "spaces/views/HueSlider.h"
#include "spaces/views/SpaceBackdrop.h"
#include "spaces/views/SpaceIconView.h"
#include "spaces/views/SpaceSettingsControls.h"

#include <QColorDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestro {

namespace {

constexpr int kSliderSteps = 1000;

QFont sized(double pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(int(std::lround(pixels)));
    font.setWeight(weight);
    return font;
}

QString capitalised(const QString& raw) {
    QString out = raw;
    if (!out.isEmpty())
        out[0] = out[0].toUpper();
    return out;
}

// The first character (grapheme cluster) of a text; empty for none.
QString firstCharacter(const QString& text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = graphemes.toNextBoundary();
    return end > 0 ? text.left(end) : QString();
}

// A text field at least `width` wide that grows to show its whole
// placeholder: the field takes the application's font, which a large
// desktop font makes wider than the width drawn for the usual size.
class PlaceholderField : public QLineEdit {
public:
    PlaceholderField(int width, QWidget* parent) : QLineEdit(parent), m_width(width) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        QSize size = QLineEdit::sizeHint();
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QMargins margins = textMargins() + contentsMargins();
        // The two pixels a side QLineEdit keeps between its frame and text.
        const int text = fontMetrics().horizontalAdvance(placeholderText()) + 2 * 2 + margins.left() +
                         margins.right();
        const int fitted = style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, size.height()), this)
                               .width();
        size.setWidth(std::max(m_width, fitted));
        return size;
    }
    QSize minimumSizeHint() const override { return {sizeHint().width(), QLineEdit::minimumSizeHint().height()}; }

private:
    int m_width;
};

// The preview: the backdrop clipped to a rounded rectangle, with the icon
// and the name centred over it.
class Preview : public QWidget {
public:
    Preview(SpaceBackdrop* backdrop, QWidget* content, QWidget* parent)
        : QWidget(parent), m_backdrop(backdrop), m_content(content) {
        backdrop->setParent(this);
        content->setParent(this);
        setFixedHeight(130);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        m_backdrop->setGeometry(rect());
        m_content->setGeometry(rect());
    }

private:
    SpaceBackdrop* m_backdrop;
    QWidget* m_content;
};

// A row of items centred vertically; the item at `stretch` takes the room
// left, or, with none, a spacer after the items does.
QWidget* row(QWidget* parent, int spacing, std::initializer_list<QWidget*> items, int stretch = -1) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    int i = 0;
    for (QWidget* item : items)
        layout->addWidget(item, i++ == stretch ? 1 : 0, Qt::AlignVCenter);
    if (stretch < 0)
        layout->addStretch(1);
    return box;
}

QLabel* symbolLabel(const QString& symbol, const QString& tip, bool dark, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(16, 16);
    label->setToolTip(tip);
    const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
    QPixmap pixmap(QSize(16, 16) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(p, QRectF(2, 2, 12, 12), symbol, SettingsInk::of(dark).secondary);
    }
    label->setPixmap(pixmap);
    return label;
}

QSlider* unitSlider(const QString& name, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, kSliderSteps);
    slider->setAccessibleName(name);
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return slider;
}

void showValue(QSlider* slider, double value) {
    const int v = int(std::lround(std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0) * kSliderSteps));
    if (slider->value() == v || slider->isSliderDown())
        return;
    QSignalBlocker block(slider);
    slider->setValue(v);
}

} // namespace

QList<SpaceIcon> SpaceSettingsView::gridIcons() {
    QList<SpaceIcon> icons{SpaceIcon::mark(), SpaceIcon::monogram()};
    for (const char* name :
         {"folder.fill", "sparkles", "hammer.fill", "paintbrush.pointed.fill", "book.fill", "briefcase.fill",
          "flask.fill", "leaf.fill", "flame.fill", "bolt.fill", "globe.americas.fill", "music.note", "camera.fill",
          "film.fill", "cart.fill", "gamecontroller.fill", "heart.fill", "star.fill", "moon.fill", "sun.max.fill",
          "cloud.fill", "terminal.fill", "chevron.left.forwardslash.chevron.right", "cube.fill"})
        icons << SpaceIcon::symbol(QString::fromLatin1(name));
    return icons;
}

bool SpaceSettingsView::previewIsDark(const SpaceTheme& space, bool dark) {
    return previewIsDarkOn(ColorMath::relativeLuminance(space.frameColor(dark, 0)));
}

bool SpaceSettingsView::previewIsDarkOn(double luminance) {
    // White text unless the dark ink contrasts strictly more. Contrasts
    // that differ only by rounding are equal, so the tie holds where the
    // arithmetic would split it either way.
    const double a = luminance + 0.05;
    const double againstWhite = 1.05 / a;
    const double againstDark = a / 0.0622;
    return !(againstWhite < againstDark - 1e-9 * againstDark);
}

CustomColor SpaceSettingsView::customColorForHue(const SpaceTheme& space, double hue) {
    const CustomColor now =
        space.customColor ? *space.customColor : CustomColor::fromColor(SpaceColors::color(space.color));
    return CustomColor{hue, std::max(now.saturation, 0.45), std::max(now.brightness, 0.6)};
}

double SpaceSettingsView::shownHue(const SpaceTheme& space) {
    return space.customColor ? space.customColor->hue : CustomColor::fromColor(SpaceColors::color(space.color)).hue;
}

SpaceSettingsView::SpaceSettingsView(Workspace& workspace, const QString& folder, bool dark, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_folder(folder), m_dark(dark) {
    setObjectName(QStringLiteral("spaceSettings"));
    setAccessibleName(QStringLiteral("Space settings"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);

    column->addWidget(buildPreview());
    column->addWidget(buildNameSection());
    column->addWidget(section(QStringLiteral("Icon"), buildIcons()));
    column->addWidget(section(QStringLiteral("Theme"), buildTheme()));

    // Reset.
    m_reset = new QPushButton(QStringLiteral("Reset to Defaults"), this);
    m_reset->setFont(sized(11));
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_emoji->clear();
        change([](SpaceTheme& s) { s = SpaceTheme::defaultTheme(); }, kResetResponse);
    });
    column->addWidget(row(this, 0, {m_reset}));

    connect(&workspace, &Workspace::spaceChanged, this, &SpaceSettingsView::refresh);
    refresh();
}

QWidget* SpaceSettingsView::buildPreview() {
    m_previewBackdrop = new SpaceBackdrop(m_workspace.space());
    m_previewBackdrop->setDark(m_dark);
    m_previewBackdrop->setCornerRadius(14);
    m_previewBackdrop->setResponse(kPreviewResponse);
    auto* face = new QWidget;
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* faceColumn = new QVBoxLayout(face);
    faceColumn->setContentsMargins(16, 0, 16, 0);
    faceColumn->setSpacing(8);
    faceColumn->addStretch(1);
    m_previewIcon = new SpaceIconView(SpaceIcon::mark(), QColor(), 44, QString(), face);
    faceColumn->addWidget(m_previewIcon, 0, Qt::AlignHCenter);
    m_previewName = new QLabel(face);
    m_previewName->setObjectName(QStringLiteral("previewName"));
    m_previewName->setTextFormat(Qt::PlainText);
    m_previewName->setFont(sized(17, QFont::Bold));
    m_previewName->setAlignment(Qt::AlignCenter);
    faceColumn->addWidget(m_previewName);
    faceColumn->addStretch(1);
    return new Preview(m_previewBackdrop, face, this);
}

QWidget* SpaceSettingsView::buildNameSection() {
    m_name = new QLineEdit(this);
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_name->setPlaceholderText(QFileInfo(m_folder).fileName());
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        change([&](SpaceTheme& s) { s.name = text.isEmpty() ? std::nullopt : std::optional(text); });
    });
    return section(QStringLiteral("Name"), m_name);
}

QWidget* SpaceSettingsView::buildIcons() {
    auto* icons = new QWidget(this);
    auto* iconColumn = new QVBoxLayout(icons);
    iconColumn->setContentsMargins(0, 0, 0, 0);
    iconColumn->setSpacing(8);
    auto* gridBox = new QWidget(icons);
    auto* grid = new QGridLayout(gridBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    const QList<SpaceIcon> all = gridIcons();
    for (int i = 0; i < all.size(); ++i) {
        auto* cell = new IconCell(all[i], gridBox);
        connect(cell, &QAbstractButton::clicked, this, [this, icon = all[i]] {
            m_emoji->clear();
            change([&](SpaceTheme& s) { s.icon = icon; }, kIconResponse);
        });
        grid->addWidget(cell, i / 8, i % 8, Qt::AlignCenter);
        m_cells << cell;
    }
    grid->setColumnStretch(8, 1);
    iconColumn->addWidget(gridBox);
    m_emoji = new PlaceholderField(140, this);
    m_emoji->setAccessibleName(QStringLiteral("Emoji"));
    m_emoji->setPlaceholderText(QStringLiteral("Or type an emoji"));
    connect(m_emoji, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString first = firstCharacter(text);
        if (!first.isEmpty())
            change([&](SpaceTheme& s) { s.icon = SpaceIcon::emoji(first); });
    });
    m_emojiButton = new QPushButton(QStringLiteral("Emoji && Symbols"), this);
    m_emojiButton->setFont(sized(11));
    connect(m_emojiButton, &QPushButton::clicked, this, &SpaceSettingsView::openEmojiPicker);
    iconColumn->addWidget(row(icons, 8, {m_emoji, m_emojiButton}));
    return icons;
}

QWidget* SpaceSettingsView::buildTheme() {
    auto* theme = new QWidget(this);
    auto* themeColumn = new QVBoxLayout(theme);
    themeColumn->setContentsMargins(0, 0, 0, 0);
    themeColumn->setSpacing(8);
    themeColumn->addWidget(buildAppearances(theme));
    themeColumn->addWidget(buildSwatches(theme));

    m_hue = new HueSlider(theme);
    connect(m_hue, &HueSlider::hueEdited, this,
            [this](double hue) { change([&](SpaceTheme& s) { s.customColor = customColorForHue(s, hue); }); });
    m_colourButton = new QPushButton(theme);
    m_colourButton->setObjectName(QStringLiteral("colourWell"));
    m_colourButton->setAccessibleName(QStringLiteral("Custom colour"));
    m_colourButton->setToolTip(QStringLiteral("Pick any colour"));
    m_colourButton->setFixedSize(38, 24);
    connect(m_colourButton, &QPushButton::clicked, this, &SpaceSettingsView::openColourDialog);
    themeColumn->addWidget(row(theme, 8, {m_hue, m_colourButton}, 0));

    m_strength = unitSlider(QStringLiteral("Colour strength"), theme);
    connect(m_strength, &QSlider::valueChanged, this, [this](int v) {
        change([&](SpaceTheme& s) { s.intensity = double(v) / kSliderSteps; });
    });
    themeColumn->addWidget(row(theme, 8,
                               {symbolLabel(QStringLiteral("drop"),
                                            QStringLiteral("Colour strength: left for a dark, sleek frame, right "
                                                           "for full colour"),
                                            m_dark, theme),
                                m_strength},
                               1));
    m_texture = unitSlider(QStringLiteral("Texture"), theme);
    connect(m_texture, &QSlider::valueChanged, this, [this](int v) {
        change([&](SpaceTheme& s) { s.grain = double(v) / kSliderSteps; });
    });
    themeColumn->addWidget(
        row(theme, 8, {symbolLabel(QStringLiteral("water.waves"), QStringLiteral("Texture"), m_dark, theme), m_texture},
            1));
    return theme;
}

QWidget* SpaceSettingsView::buildAppearances(QWidget* parent) {
    const struct {
        SpaceAppearance appearance;
        const char* symbol;
        const char* name;
    } appearances[] = {{SpaceAppearance::system, "sparkles", "Match System"},
                       {SpaceAppearance::light, "sun.max", "Light"},
                       {SpaceAppearance::dark, "moon", "Dark"}};
    auto* appearanceRow = new QWidget(parent);
    auto* appearanceLayout = new QHBoxLayout(appearanceRow);
    appearanceLayout->setContentsMargins(0, 0, 0, 0);
    appearanceLayout->setSpacing(4);
    for (const auto& a : appearances) {
        auto* button = new SpaceSymbolButton(QString::fromLatin1(a.symbol), QSize(34, 28), 14, 7, appearanceRow);
        button->setAccessibleName(QString::fromLatin1(a.name));
        button->setToolTip(QString::fromLatin1(a.name));
        button->setDark(m_dark);
        connect(button, &QAbstractButton::clicked, this, [this, appearance = a.appearance] {
            change([&](SpaceTheme& s) { s.appearance = appearance; }, kAppearanceResponse);
        });
        appearanceLayout->addWidget(button);
        m_appearances << button;
    }
    appearanceLayout->addStretch(1);
    return appearanceRow;
}

QWidget* SpaceSettingsView::buildSwatches(QWidget* parent) {
    auto* palette = new QWidget(parent);
    auto* paletteLayout = new QHBoxLayout(palette);
    paletteLayout->setContentsMargins(0, 0, 0, 0);
    paletteLayout->setSpacing(4);
    for (const SpaceColor color : SpaceColors::all()) {
        auto* swatch = new Swatch(SpaceColors::color(color), palette);
        const QString name = capitalised(SpaceColors::rawValue(color));
        swatch->setAccessibleName(name);
        swatch->setToolTip(name);
        swatch->setDark(m_dark);
        connect(swatch, &QAbstractButton::clicked, this, [this, color] {
            // Two changes: the palette colour, then no custom colour.
            change([&](SpaceTheme& s) { s.color = color; }, kSwatchResponse);
            change([&](SpaceTheme& s) { s.customColor.reset(); }, kSwatchResponse);
        });
        paletteLayout->addWidget(swatch);
        m_swatches << swatch;
    }
    paletteLayout->addStretch(1);
    return palette;
}

SpaceSettingsView::~SpaceSettingsView() = default;

QColorDialog* SpaceSettingsView::colourDialog() const { return m_colourDialog; }
EmojiPicker* SpaceSettingsView::emojiPicker() const { return m_picker; }

QWidget* SpaceSettingsView::section(const QString& title, QWidget* content) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* label = new QLabel(title, box);
    label->setTextFormat(Qt::PlainText);
    label->setFont(sized(11, QFont::DemiBold));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, SettingsInk::of(m_dark).secondary);
    label->setPalette(p);
    column->addWidget(label);
    content->setParent(box);
    column->addWidget(content);
    return box;
}

void SpaceSettingsView::change(const std::function<void(SpaceTheme&)>& edit, std::optional<double> response) {
    SpaceTheme space = m_workspace.space();
    edit(space);
    // Reduce Motion is read at the moment of the click.
    m_pendingResponse = response && !Appearance::shared().reduceMotion() ? response : std::nullopt;
    m_workspace.setSpace(space);
    m_pendingResponse.reset();
}

void SpaceSettingsView::refresh() {
    const SpaceTheme& space = m_workspace.space();
    const std::optional<double> spring = m_pendingResponse;
    const QString name = space.displayName(m_folder);
    const QColor accent = space.accent();

    m_previewBackdrop->setSpace(space);
    m_previewIcon->setIcon(space.icon, accent, name);
    m_previewName->setText(name);
    m_previewTextDark = previewIsDark(space, m_dark);
    QPalette text = m_previewName->palette();
    text.setColor(QPalette::WindowText,
                  m_previewTextDark ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 217));
    m_previewName->setPalette(text);

    const QString shownName = space.name.value_or(QString());
    if (m_name->text() != shownName)
        m_name->setText(shownName);

    const QString monogram = SpaceTheme::monogram(name);
    for (IconCell* cell : m_cells) {
        cell->setLook(accent, monogram, m_dark);
        cell->setSelected(cell->icon() == space.icon, spring);
    }
    const auto appearances = std::array{SpaceAppearance::system, SpaceAppearance::light, SpaceAppearance::dark};
    for (int i = 0; i < m_appearances.size(); ++i)
        m_appearances[i]->setSelected(space.appearance == appearances[size_t(i)], spring);
    for (int i = 0; i < m_swatches.size(); ++i)
        m_swatches[i]->setSelected(!space.customColor && space.color == SpaceColors::all()[size_t(i)], spring);

    m_hue->setHue(shownHue(space));
    m_hue->setCustom(space.customColor.has_value());
    // A style sheet costs a re-polish: set only when the colour moved.
    const QString well = QStringLiteral("QPushButton#colourWell { background: %1; border: 1px solid "
                                        "rgba(127,127,127,0.6); border-radius: 5px; }")
                             .arg(accent.name());
    if (m_colourButton->styleSheet() != well)
        m_colourButton->setStyleSheet(well);
    showValue(m_strength, space.intensity);
    showValue(m_texture, space.grain);
}

void SpaceSettingsView::openColourDialog() {
    if (m_colourDialog) {
        m_colourDialog->raise();
        m_colourDialog->activateWindow();
        return;
    }
    auto* dialog = new QColorDialog(m_workspace.space().accent(), this);
    dialog->setWindowTitle(QStringLiteral("Custom colour"));
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The well writes as the colour is picked; Cancel puts back what was.
    const std::optional<CustomColor> before = m_workspace.space().customColor;
    connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
        if (color.isValid())
            change([&](SpaceTheme& s) { s.customColor = CustomColor::fromColor(color); });
    });
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& color) {
        if (color.isValid())
            change([&](SpaceTheme& s) { s.customColor = CustomColor::fromColor(color); });
    });
    connect(dialog, &QDialog::rejected, this, [this, before] {
        change([&](SpaceTheme& s) { s.customColor = before; });
    });
    m_colourDialog = dialog;
    dialog->show();
}

void SpaceSettingsView::openEmojiPicker() {
    if (m_picker)
        return;
    m_picker = new EmojiPicker(m_emojiButton);
    connect(m_picker, &EmojiPicker::chosen, this, [this](const QString& emoji) {
        // As if typed into the field.
        m_emoji->insert(emoji);
        m_emoji->setFocus();
    });
    m_picker->popUp();
}

} // namespace kestro
