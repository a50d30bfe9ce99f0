#pragma once

#include <QColor>

#include <optional>

class QWidget;

namespace kestro::SidebarInk {

// The least contrast of secondary text, and of tertiary marks (chevrons),
// against what they are drawn on.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kMarkContrast = 3.0;

// What the chrome is drawn over, at its lightest and its darkest (a
// gradient under grain is never one colour).
struct Backdrop {
    QColor lightest;
    QColor darkest;
    bool operator==(const Backdrop&) const = default;
};
// Set on a view, it holds for the view and what it holds.
void setBackdrop(QWidget* view, std::optional<Backdrop> backdrop);
std::optional<Backdrop> backdrop(const QWidget* view);

// The scheme the sidebar draws in: the chrome's, else the window's.
bool isDark(const QWidget* view);
QColor primary(bool dark);
QColor secondary(bool dark);
QColor tertiary(bool dark);
// Secondary text and tertiary marks on `view`: the scheme's ink, made to
// reach its least contrast against the view's backdrop (with `layer`, a
// card's fill, over it) where it would fall short. Without a backdrop, the
// scheme's ink as it is.
QColor secondary(const QWidget* view, const QColor& layer = Qt::transparent);
QColor tertiary(const QWidget* view, const QColor& layer = Qt::transparent);
// Any ink on `view`, made to reach `ratio` in the same way.
QColor readable(const QWidget* view, const QColor& ink, const QColor& layer, double ratio);
// Whether `ink` makes `ratio` with every part of the view's backdrop (with
// `layer` over it); true without a backdrop.
bool reaches(const QWidget* view, const QColor& ink, const QColor& layer, double ratio);

} // namespace kestro::SidebarInk
