#pragma once

#include "spaces/SpaceIcon.h"

#include <QAbstractButton>
#include <QColor>
#include <QPalette>

#include <optional>

class QVariantAnimation;

namespace kestro {

// A button that shows whether it is the chosen one (to a screen reader as
// its checked state). The highlight fades in and out with a spring when
// the change came from a click, and jumps otherwise. Clicks never toggle it:
// the state follows the model.
class SelectableButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SelectableButton(QWidget* parent = nullptr);

    bool isSelected() const { return isChecked(); }
    // `response`: the spring's, or none to jump.
    void setSelected(bool selected, std::optional<double> response = std::nullopt);
    // How much of the highlight shows, 0…1.
    double highlight() const { return m_highlight; }

protected:
    void nextCheckState() override {}
    void focusInEvent(QFocusEvent* event) override;
    // The focus ring shows only for focus reached by the keyboard.
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool m_hovered = false;

private:
    double m_highlight = 0;
    bool m_keyboardFocus = false;
    QVariantAnimation* m_fade = nullptr;
};

// The colours the settings draw their own controls in, for a scheme.
struct SettingsInk {
    QColor primary;
    QColor secondary;
    QColor quaternaryFill;
    QColor quinaryFill;
    static SettingsInk of(bool dark);
    // A palette for the platform's controls in a scheme.
    static QPalette palette(bool dark);
};

// A 30-pixel cell of the icon grid.
class IconCell : public SelectableButton {
    Q_OBJECT
public:
    IconCell(const SpaceIcon& icon, QWidget* parent = nullptr);
    const SpaceIcon& icon() const { return m_icon; }
    // The accent behind a chosen cell and the monogram the cell shows.
    void setLook(const QColor& accent, const QString& monogram, bool dark);
    static QString accessibleNameOf(const SpaceIcon& icon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SpaceIcon m_icon;
    QColor m_accent;
    QString m_monogram;
    bool m_dark = true;
};

// A 26-pixel palette swatch: a 20-pixel disc, ringed while chosen.
class Swatch : public SelectableButton {
    Q_OBJECT
public:
    Swatch(const QColor& color, QWidget* parent = nullptr);
    void setDark(bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    bool m_dark = true;
};

// A symbol button of a given size, filled behind while chosen (the
// appearance buttons) or while hovered or held open (the space bar's).
class SpaceSymbolButton : public SelectableButton {
    Q_OBJECT
public:
    SpaceSymbolButton(const QString& symbol, QSize size, double symbolPixels, double radius, QWidget* parent = nullptr);
    void setDark(bool dark);
    // The fill behind the symbol at full highlight.
    void setFill(const QColor& fill);
    // Whether the highlight also shows while the pointer is over it.
    void setHoverHighlights(bool hover);
    bool showsFill() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    double m_symbolPixels;
    double m_radius;
    bool m_dark = true;
    bool m_hoverHighlights = false;
    QColor m_fill;
};

} // namespace kestro
