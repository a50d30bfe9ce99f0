#pragma once

#include "browser/BrowserTab.h"
#include "browser/views/BrowserScreen.h"
#include "browser/views/BrowserToolbar.h"

#include <QLineEdit>
#include <QWidget>

namespace kestro::test {

// A shown window holding one screen for the tab.
struct Shown {
    QWidget window;
    BrowserScreen* screen;

    explicit Shown(BrowserTab& tab) {
        window.resize(800, 600);
        screen = new BrowserScreen(tab, &window);
        screen->resize(800, 600);
        window.show();
        window.activateWindow();
    }
    BrowserToolbar& bar() const { return *screen->toolbar(); }
    QLineEdit& edit() const { return *bar().addressEdit(); }
};

} // namespace kestro::test
