#pragma once

#include <QWindow>
#include <QtGui/qtestsupport_gui.h>
#ifdef QT_WIDGETS_LIB
#include <QStringList>
#include <QWidget>
#include <QtWidgets/qtestsupport_widgets.h>
#endif

namespace kestro::test {

// How long a test waits for a window to be mapped or to take the focus. Qt's
// own default (5 s) is too short on a small machine with every core busy.
inline constexpr int kWindowWaitMs = 30000;

inline bool waitExposed(QWindow* window) { return QTest::qWaitForWindowExposed(window, kWindowWaitMs); }
inline bool waitActive(QWindow* window) { return QTest::qWaitForWindowActive(window, kWindowWaitMs); }
#ifdef QT_WIDGETS_LIB
inline bool waitExposed(QWidget* widget) { return QTest::qWaitForWindowExposed(widget, kWindowWaitMs); }
inline bool waitActive(QWidget* widget) { return QTest::qWaitForWindowActive(widget, kWindowWaitMs); }

// The class and accessible names of the widgets inside `root` at which Tab
// stops (shown under it, enabled, taking focus by Tab), in the order of the
// focus chain.
inline QStringList tabStops(QWidget* root) {
    QStringList stops;
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
        if (root->isAncestorOf(w) && w->isVisibleTo(root) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            stops << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->accessibleName();
    return stops;
}
#endif

} // namespace kestro::test
