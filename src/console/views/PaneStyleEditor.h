#pragma once

#include <QWidget>

#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace kestro {

class ConsolePane;
class PaneStylePreview;
class ThemeSwatch;

// Edits one pane's name, colour theme, font family and size while a preview
// shows the result; every control writes the pane at once. "Reset Style"
// returns the pane to the plain default style without a name; the default
// button makes the pane's style the one new panes get.
class PaneStyleEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinSize = 9;
    static constexpr double kMaxSize = 24;
    static constexpr double kStep = 0.5;
    static constexpr int kWidth = 330;
    // The slider moves in hundredths of a point.
    static constexpr int kSliderScale = 100;

    explicit PaneStyleEditor(std::shared_ptr<ConsolePane> pane, QWidget* parent = nullptr);

    // The stepper's size text: "12 pt", "12.5 pt".
    static QString points(double size);
    // A slider value rounded to the nearest half point (halves away from zero).
    static double roundedToHalf(double size);
    // The last component of a chat's folder, "project" for a terminal pane.
    static QString projectWord(const ConsolePane& pane);


    QLineEdit* nameField() const { return m_name; }
    QComboBox* fontPicker() const { return m_font; }
    QSlider* sizeSlider() const { return m_slider; }
    QDoubleSpinBox* sizeStepper() const { return m_stepper; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* defaultButton() const { return m_default; }
    const QList<ThemeSwatch*>& swatches() const { return m_swatches; }
    PaneStylePreview* preview() const { return m_preview; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildFontPicker();
    // The dimmed text (section titles, the stepper) in the editor's ink,
    // again whenever its palette changes (its popup takes the window's
    // palette only when it shows).
    void applyInk();
    void setSize(double size);
    void sync();

    std::shared_ptr<ConsolePane> m_pane;
    bool m_savedAsDefault = false;
    PaneStylePreview* m_preview = nullptr;
    QLineEdit* m_name = nullptr;
    QList<ThemeSwatch*> m_swatches;
    QComboBox* m_font = nullptr;
    QSlider* m_slider = nullptr;
    QDoubleSpinBox* m_stepper = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_default = nullptr;
};

} // namespace kestro
