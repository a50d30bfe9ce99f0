#include "browser/views/BrowserScreen.h"

#include "browser/BrowserTab.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace kestro {

BrowserScreen::BrowserScreen(BrowserTab& tab, QWidget* parent) : QWidget(parent), m_tab(tab) {
    setObjectName(QStringLiteral("browserScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    // The page stays the tab's: the view only shows it.
    m_view->setPage(tab.webView());
    layout->addWidget(m_view);
}

BrowserScreen::~BrowserScreen() {
    // Leave the tab's page to the tab; a later screen shows it again.
    if (m_view->page() == m_tab.webView())
        m_view->setPage(nullptr);
}

} // namespace kestro
