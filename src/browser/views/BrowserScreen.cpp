#include "browser/views/BrowserScreen.h"

#include "browser/BrowserTab.h"
#include "browser/views/BrowserToolbar.h"
#include "browser/views/StartPage.h"
#include "browser/views/TabWebView.h"
#include "kit/NoticeBar.h"
#include "kit/Transitions.h"
#include "kit/UnavailableView.h"

#include <QGridLayout>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace kestro {

namespace {

constexpr double kFadeResponse = 0.25;

// A layer over the page that hides it completely.
UnavailableView* cover(QWidget* parent) {
    auto* view = new UnavailableView(parent);
    view->setAutoFillBackground(true);
    view->setBackgroundRole(QPalette::Base);
    view->hide();
    return view;
}

} // namespace

BrowserScreen::BrowserScreen(BrowserTab& tab, QWidget* parent, std::function<QString()> projectFolder)
    : QWidget(parent), m_tab(tab) {
    setObjectName(QStringLiteral("browserScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new BrowserToolbar(tab, this);
    layout->addWidget(m_toolbar);

    // What the page asked for and did not get (a download, a window) is
    // refused beside the page: it goes on showing what it showed.
    m_pageNotice = new NoticeBar(this);
    m_pageNotice->setObjectName(QStringLiteral("pageNotice"));
    connect(m_pageNotice, &NoticeBar::dismissed, this, [this] {
        m_dismissed = m_tab.pageNotice();
        refresh();
    });
    m_pageNotice->hide();
    layout->addWidget(m_pageNotice);

    // The page and what may lie over it share one cell; later layers sit on
    // top. The view stays in place under them so the page keeps its state.
    auto* stack = new QWidget(this);
    auto* layers = new QGridLayout(stack);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->setSpacing(0);
    m_view = TabWebView::of(tab);
    m_view->setAttribute(Qt::WA_DontShowOnScreen, false);
    layers->addWidget(m_view, 0, 0);
    m_view->show();

    m_startPage = new StartPage(tab, std::move(projectFolder), stack);
    m_startPage->setVisible(m_tab.url().isEmpty());
    layers->addWidget(m_startPage, 0, 0);

    m_errorNotice = cover(stack);
    m_errorNotice->setObjectName(QStringLiteral("errorNotice"));
    m_errorNotice->setAction(QStringLiteral("Try Again"), [this] { stopOrReload(m_tab); });
    m_errorNotice->useGlassAction();
    layers->addWidget(m_errorNotice, 0, 0);
    layout->addWidget(stack, 1);

    // Alt+Left and Alt+Right (and the keyboard's own back and forward keys)
    // anywhere in the tab, the page and the address field included.
    const auto historyKey = [this](QKeySequence::StandardKey key, int offset) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, offset] { m_tab.goToHistoryEntry(offset); });
    };
    historyKey(QKeySequence::Back, -1);
    historyKey(QKeySequence::Forward, 1);

    for (auto signal : {&BrowserTab::urlChanged, &BrowserTab::errorMessageChanged, &BrowserTab::pageNoticeChanged})
        connect(&m_tab, signal, this, &BrowserScreen::refresh);
    refresh();
}

BrowserScreen::~BrowserScreen() {
    // The view stays the tab's; another screen may have taken it already.
    if (m_view && m_view->parentWidget() && m_view->parentWidget()->parentWidget() == this)
        TabWebView::park(m_view);
}

QWebEngineView* BrowserScreen::webView() const {
    return m_view;
}

void BrowserScreen::refresh() {
    const bool blank = m_tab.url().isEmpty();
    const bool failed = !blank && !m_tab.errorMessage().isEmpty();
    // The start page comes and goes with a fade.
    if (!blank && !m_startPage->isHidden()) {
        Transitions::leave(m_startPage, QPoint(), kFadeResponse);
        m_startPage->hide();
    } else if (blank && m_startPage->isHidden()) {
        m_startPage->show();
        Transitions::enter(m_startPage, 1.0, kFadeResponse);
    }
    // A page held by a script was opened; it only stopped answering.
    const bool unresponsive = m_tab.isUnresponsive();
    m_errorNotice->setSymbol(unresponsive ? QStringLiteral("exclamationmark.triangle")
                                          : QStringLiteral("wifi.exclamationmark"));
    m_errorNotice->setTitle(unresponsive ? QStringLiteral("Page Not Responding")
                                         : QStringLiteral("Can\u2019t Open This Page"));
    m_errorNotice->setDescription(m_tab.errorMessage());
    m_errorNotice->setVisible(failed);
    const QString notice = m_tab.pageNotice();
    if (notice.isEmpty())
        m_dismissed.clear();
    m_pageNotice->setText(notice);
    m_pageNotice->setVisible(!notice.isEmpty() && notice != m_dismissed && !failed);
}

} // namespace kestro
