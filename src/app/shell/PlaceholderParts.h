#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kestro {

class Workspace;

// The pieces the window's placeholder views (ProjectsHome, FolderOverview,
// WelcomeView) are made of.
namespace PlaceholderParts {

// Centred plain text at `size` points.
QLabel* text(const QString& s, double size, bool bold, QWidget* parent);
// A push button whose accessible name is its title.
QPushButton* button(const QString& title, QWidget* parent);
// The recent folders, one button each, rebuilt when the list changes.
QWidget* recentList(Workspace& workspace, QWidget* parent);
// A column on `view` that keeps its content centred.
QVBoxLayout* centredColumn(QWidget* view);

} // namespace PlaceholderParts

} // namespace kestro
