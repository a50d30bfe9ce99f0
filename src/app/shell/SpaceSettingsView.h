#pragma once

#include "spaces/SpaceTheme.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QColorDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace kestro {

class EmojiPicker;
class HueSlider;
class IconCell;
class SpaceBackdrop;
class SpaceIconView;
class Swatch;
class SpaceSymbolButton;
class Workspace;

// The panel in which the user edits the open folder's space: a preview, the
// name, the icon, the appearance, the colour, the colour's strength on the
// frame and the grain. It keeps no copy: every control writes its one field
// into Workspace::space() at once, and the panel follows that value. Drawn
// in the scheme `dark` (the window's own).
class SpaceSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr double kPreviewResponse = 0.25;
    static constexpr double kIconResponse = 0.2;
    static constexpr double kAppearanceResponse = 0.32;
    static constexpr double kSwatchResponse = 0.25;
    static constexpr double kResetResponse = 0.32;

    // The icons of the grid: the mark, the monogram and 24 symbols.
    static QList<SpaceIcon> gridIcons();

    // `folder` is the open folder (the root node's path).
    SpaceSettingsView(Workspace& workspace, const QString& folder, bool dark, QWidget* parent = nullptr);
    ~SpaceSettingsView() override;

    // Whether the preview's name and icon are drawn in the dark scheme: the
    // one whose white text contrasts at least as much with the frame colour.
    static bool previewIsDark(const SpaceTheme& space, bool dark);
    // The same for a frame colour of relative luminance `luminance`.
    static bool previewIsDarkOn(double luminance);
    // The custom colour that moving the hue to `hue` makes: the present
    // custom colour's (else the palette colour's) saturation and brightness,
    // at least 0.45 and 0.6.
    static CustomColor customColorForHue(const SpaceTheme& space, double hue);
    // The hue the slider shows.
    static double shownHue(const SpaceTheme& space);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* emojiField() const { return m_emoji; }
    const QList<IconCell*>& iconCells() const { return m_cells; }
    const QList<Swatch*>& swatches() const { return m_swatches; }
    const QList<SpaceSymbolButton*>& appearanceButtons() const { return m_appearances; }
    HueSlider* hueSlider() const { return m_hue; }
    QSlider* strengthSlider() const { return m_strength; }
    QSlider* textureSlider() const { return m_texture; }
    QPushButton* colourButton() const { return m_colourButton; }
    QPushButton* resetButton() const { return m_reset; }
    SpaceBackdrop* previewBackdrop() const { return m_previewBackdrop; }
    QLabel* previewName() const { return m_previewName; }
    bool isPreviewTextDark() const { return m_previewTextDark; }
    // The colour dialog while it is open.
    QColorDialog* colourDialog() const;
    EmojiPicker* emojiPicker() const;

    void openColourDialog();
    void openEmojiPicker();

private:
    void refresh();
    // Writes a change, with the buttons' spring unless motion is reduced.
    void change(const std::function<void(SpaceTheme&)>& edit, std::optional<double> response = std::nullopt);
    QWidget* section(const QString& title, QWidget* content);
    // The parts, top to bottom: the preview, the name, the icon grid with
    // the emoji field, and the theme (appearance, palette, hue, colour
    // strength and texture).
    QWidget* buildPreview();
    QWidget* buildNameSection();
    QWidget* buildIcons();
    QWidget* buildTheme();
    QWidget* buildAppearances(QWidget* parent);
    QWidget* buildSwatches(QWidget* parent);

    Workspace& m_workspace;
    QString m_folder;
    bool m_dark;
    // The spring the next refresh animates the selection with.
    std::optional<double> m_pendingResponse;

    SpaceBackdrop* m_previewBackdrop;
    SpaceIconView* m_previewIcon;
    QLabel* m_previewName;
    bool m_previewTextDark = true;
    QLineEdit* m_name;
    QLineEdit* m_emoji;
    QPushButton* m_emojiButton;
    QList<IconCell*> m_cells;
    QList<SpaceSymbolButton*> m_appearances;
    QList<Swatch*> m_swatches;
    HueSlider* m_hue;
    QPushButton* m_colourButton;
    QSlider* m_strength;
    QSlider* m_texture;
    QPushButton* m_reset;
    QPointer<QColorDialog> m_colourDialog;
    QPointer<EmojiPicker> m_picker;
};

} // namespace kestro
