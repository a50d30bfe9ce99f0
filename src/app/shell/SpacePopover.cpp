#include "app/shell/SpacePopover.h"

#include "app/shell/SpaceSettingsView.h"
#include "kit/WindowAppearance.h"
#include "spaces/views/SpaceSettingsControls.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kestro {

SpacePopover::SpacePopover(Workspace& workspace, const QString& folder, bool dark, QWidget* anchor, QWidget* owner)
    : PopoverWindow(anchor, Focus::take, Side::trailing, anchor ? anchor->window() : nullptr),
      m_workspace(workspace), m_folder(folder), m_dark(dark) {
    setArrow({kRadius, kArrowDepth, kArrowWidth});
    setOwner(owner);
    setObjectName(QStringLiteral("spaceSettingsPopover"));
    setAccessibleName(QStringLiteral("Space settings"));
    setWindowTitle(QStringLiteral("Space settings"));
    WindowAppearance::setWindowAppearance(this, dark);
    setPalette(SettingsInk::palette(dark));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kArrowDepth + 1, 1, kArrowDepth + 1, 1);
    m_settings = new SpaceSettingsView(workspace, folder, dark, this);
    column->addWidget(m_settings);
}

void SpacePopover::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    WindowAppearance::setWindowAppearance(this, dark);
    setPalette(SettingsInk::palette(dark));
    // The settings give their scheme to each control as they make it, so
    // they are made anew; what they edit was stored as it changed.
    const bool typing = m_settings->isAncestorOf(QApplication::focusWidget());
    auto* fresh = new SpaceSettingsView(m_workspace, m_folder, dark, this);
    delete layout()->replaceWidget(m_settings, fresh);
    m_settings->hide();
    m_settings->deleteLater();
    m_settings = fresh;
    fresh->show();
    if (isVisible()) {
        adjustSize();
        place();
        if (typing)
            fresh->nameField()->setFocus(Qt::OtherFocusReason);
    }
    update();
}

void SpacePopover::popUp() {
    adjustSize();
    PopoverWindow::popUp();
    m_settings->nameField()->setFocus(Qt::PopupFocusReason);
}

QPainterPath SpacePopover::outline(const QSize& size, bool arrowOnLeft, double tipY) {
    return Popover::outline(size, arrowOnLeft, tipY, kRadius, kArrowDepth, kArrowWidth);
}

} // namespace kestro
