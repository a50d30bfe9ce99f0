#pragma once

#include "console/PaneTheme.h"

#include <QAbstractButton>

namespace kestro {

// One colour theme in the style editor: a 26 px circle of the theme's
// background with an 8 px dot of its accent (the brand colour when it has
// none), inside a 32 px square that shows a ring while selected. Its tool
// tip and accessible name are the theme's name; selected reads as checked.
class ThemeSwatch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kCircle = 26;
    static constexpr int kPadding = 3;

    explicit ThemeSwatch(PaneTheme theme, QWidget* parent = nullptr);

    const PaneTheme& theme() const { return m_theme; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    PaneTheme m_theme;
};

} // namespace kestro
