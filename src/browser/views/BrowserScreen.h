#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "kit/NoticeBar.h"
#include "kit/UnavailableView.h"

class QLabel;
class QWebEngineView;

namespace kestro {

class BrowserTab;
class BrowserToolbar;
class StartPage;

// What a browser tab shows in a pane: its toolbar over the tab's own view,
// and over the view, when there is reason, the start page or the notice of
// a failed load. The screen borrows the view and parks it again when it
// goes.
class BrowserScreen : public QWidget {
    Q_OBJECT
public:
    // `projectFolder` gives the window's project folder (empty without one),
    // whose servers the start page lists.
    explicit BrowserScreen(BrowserTab& tab, QWidget* parent = nullptr, std::function<QString()> projectFolder = {});
    ~BrowserScreen() override;

    QWebEngineView* webView() const;
    BrowserToolbar* toolbar() const { return m_toolbar; }
    // Shown over the page while the tab has no address.
    StartPage* startPage() const { return m_startPage; }
    // Shown over the page after a failed load.
    UnavailableView* errorNotice() const { return m_errorNotice; }
    // Shown between the toolbar and the page while the tab has a notice
    // (see BrowserTab::pageNotice); the page stays in view.
    QWidget* pageNotice() const { return m_pageNotice; }
    QLabel* pageNoticeText() const { return m_pageNotice->label(); }

private:
    void refresh();

    BrowserTab& m_tab;
    BrowserToolbar* m_toolbar;
    QPointer<QWebEngineView> m_view;
    StartPage* m_startPage;
    UnavailableView* m_errorNotice;
    NoticeBar* m_pageNotice;
    // The notice the reader dismissed, which stays hidden.
    QString m_dismissed;
};

} // namespace kestro
