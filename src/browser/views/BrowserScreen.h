#pragma once

#include <QPointer>
#include <QWidget>

#include <QWebEngineView>

namespace kestro {

class BrowserTab;

// What a browser tab shows in a pane: the tab's own view, filling it. The
// screen borrows the view and parks it again when it goes.
class BrowserScreen : public QWidget {
    Q_OBJECT
public:
    explicit BrowserScreen(BrowserTab& tab, QWidget* parent = nullptr);
    ~BrowserScreen() override;

    QWebEngineView* webView() const { return m_view; }

private:
    QPointer<QWebEngineView> m_view;
};

} // namespace kestro
