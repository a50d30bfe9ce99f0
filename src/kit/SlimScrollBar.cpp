#include "kit/SlimScrollBar.h"

#include "kit/WindowAppearance.h"

#include <QScrollBar>

namespace kestro::SlimScrollBar {

QString styleSheet(bool dark) {
    const char* handle = dark ? "rgba(255, 255, 255, 0.28)" : "rgba(0, 0, 0, 0.28)";
    const char* hovered = dark ? "rgba(255, 255, 255, 0.45)" : "rgba(0, 0, 0, 0.45)";
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 11px; margin: 0; border: none; }"
                          "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px;"
                          " margin: 2px 3px 2px 2px; }"
                          "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { background: %2; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(QLatin1String(handle), QLatin1String(hovered));
}

void apply(QScrollBar* bar) {
    WindowAppearance::follow(bar, [bar](bool dark) {
        if (const QString sheet = styleSheet(dark); bar->styleSheet() != sheet)
            bar->setStyleSheet(sheet);
    });
}

} // namespace kestro::SlimScrollBar
