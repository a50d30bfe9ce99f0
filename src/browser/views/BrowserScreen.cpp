#include "browser/views/BrowserScreen.h"

#include "browser/views/TabWebView.h"

#include <QVBoxLayout>
#include <QWebEngineView>

namespace kestro {

BrowserScreen::BrowserScreen(BrowserTab& tab, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("browserScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = TabWebView::of(tab);
    m_view->setAttribute(Qt::WA_DontShowOnScreen, false);
    layout->addWidget(m_view);
    m_view->show();
}

BrowserScreen::~BrowserScreen() {
    // The view stays the tab's; another screen may have taken it already.
    if (m_view && m_view->parentWidget() == this)
        TabWebView::park(m_view);
}

} // namespace kestro
