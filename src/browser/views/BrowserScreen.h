#pragma once

#include <QWidget>

class QWebEngineView;

namespace kestro {

class BrowserTab;

// What a browser tab shows in a pane: the tab's own page, filling it.
class BrowserScreen : public QWidget {
    Q_OBJECT
public:
    explicit BrowserScreen(BrowserTab& tab, QWidget* parent = nullptr);
    ~BrowserScreen() override;

    BrowserTab& tab() const { return m_tab; }
    QWebEngineView* webView() const { return m_view; }

private:
    BrowserTab& m_tab;
    QWebEngineView* m_view;
};

} // namespace kestro
