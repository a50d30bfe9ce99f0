#pragma once

#include <QWidget>

namespace kestro {

// A strip of the spectrum with a round thumb at the current hue (0…1, both
// ends red). A press or drag sets the hue from the pointer, 0 to 0.999;
// the thumb's white border is thicker while a custom colour is in force.
// To a screen reader it is one adjustable control, "Hue", read in degrees,
// stepped by 0.02.
class HueSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 22;
    static constexpr int kTrackHeight = 10;
    static constexpr int kThumb = 18;
    static constexpr double kMaximum = 0.999;
    static constexpr double kStep = 0.02;

    explicit HueSlider(QWidget* parent = nullptr);

    double hue() const { return m_hue; }
    // Shows a hue; says nothing (only the user's changes are reported).
    void setHue(double hue);
    bool isCustom() const { return m_custom; }
    void setCustom(bool custom);

    // The thumb's left edge on a slider `width` wide: its centre at
    // width × hue, but never past either end.
    static double thumbX(double width, double hue);
    // The hue a pointer at `x` on a slider `width` wide gives.
    static double hueAt(double x, double width);
    double thumbBorder() const { return m_custom ? 2.5 : 1.5; }
    // "N degrees", N the whole number of hue × 360.
    static QString valueText(double hue);

    void increment();
    void decrement();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user moved the hue (by pointer or by an accessibility action).
    void hueEdited(double hue);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void edit(double hue);

    double m_hue = 0;
    bool m_custom = false;
    bool m_keyboardFocus = false;
};

} // namespace kestro
