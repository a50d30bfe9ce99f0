#pragma once

#include "platform/FocusIntent.h"

#include <QObject>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

class QWebEnginePage;

namespace kestro {

class BrowserConsole;

// One tab of the in-app browser. It owns one web page for its whole life and
// mirrors the page's navigation state into observable fields that the views
// and the browser tools read. The page and what drives it belong to the web
// engine's parts, which are loaded when the first tab is made (WebParts).
// Main thread only.
class BrowserTab : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY urlChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY canGoBackChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY canGoForwardChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString pageNotice READ pageNotice NOTIFY pageNoticeChanged)
    Q_PROPERTY(QString addressText READ addressText WRITE setAddressText NOTIFY addressTextChanged)
    Q_PROPERTY(bool isEditingAddress READ isEditingAddress WRITE setEditingAddress NOTIFY isEditingAddressChanged)
    Q_PROPERTY(qint64 addressFocusRequest READ addressFocusRequest NOTIFY addressFocusRequestChanged)

public:
    // What the toolbar and the commands ask of a page.
    enum class Action { back, forward, reload, stop };

    // With a URL the tab starts loading it; without one it shows the start
    // page and asks for the address field to be focused.
    static std::shared_ptr<BrowserTab> make(const std::optional<QUrl>& url = std::nullopt);
    ~BrowserTab() override;

    QUuid id() const { return m_id; }
    QString title() const { return m_title; }
    // Empty while the tab shows its start page.
    QUrl url() const { return m_url; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    bool isLoading() const { return m_isLoading; }
    double progress() const { return m_progress; }
    // The description of the last failed load, or of why the page shows
    // nothing of use (its renderer ended, or a script holds it and it isn't
    // responding); empty when there is none.
    QString errorMessage() const { return m_errorMessage; }
    // Why something the page asked for while the tab kept its page did not
    // happen (a download went unsaved, a window or a link was refused);
    // empty when there is none. It holds until the next load.
    QString pageNotice() const { return m_pageNotice; }
    QString addressText() const { return m_addressText; }
    bool isEditingAddress() const { return m_isEditingAddress; }
    qint64 addressFocusRequest() const { return m_addressFocusRequest; }

    void setAddressText(const QString& text);
    void setEditingAddress(bool editing);
    // Asks the toolbar showing this tab to focus its address field.
    void requestAddressFocus();
    // The wish that the view showing this tab's page take the keyboard focus.
    FocusIntent& focusIntent() { return m_focusIntent; }

    // The tab's page: views embed it, the browser tools run scripts in it.
    // Defined with the web engine's parts, and only for them.
    QWebEnginePage* webView() const;
    BrowserConsole* console() const { return m_console; }

    virtual void load(const QUrl& url) = 0;
    // Stop, Reload, Back or Forward. A navigation asked for while the engine
    // has yet to report the end of a stopped load waits for that report:
    // started sooner, the engine would fold it into the stopped load and
    // report neither its start nor, at times, its end.
    virtual void triggerAction(Action action) = 0;
    // The page's own action, at once, as its context menu would run it.
    virtual void triggerPageAction(Action action) = 0;
    // Goes `offset` entries back (negative) or forward in the page's
    // history, to the entry itself whatever made it (the engine's own Back
    // and Forward skip entries a script made); nothing when there is none.
    virtual void goToHistoryEntry(int offset) = 0;
    // A load asked for with `load` that gets nothing for this long (60 s
    // unless set) is stopped and fails as timed out.
    virtual void setRequestTimeout(std::chrono::milliseconds timeout) = 0;
    // The page's zoom (1 is 100 %).
    virtual void setZoomFactor(double factor) = 0;
    // Resolves the text as an address and loads it; does nothing when the
    // text gives no address.
    void submit(const QString& text);
    // Hands the tab's address to the desktop's default browser.
    void openInDefaultBrowser() const;

    // Whether the process that drew the page ended (or is being ended) and
    // no load begun since has ended: the page answers no script.
    bool rendererEnded() const { return m_rendererEnded; }
    // Whether the page has not answered for a while: a script that never
    // yields holds its renderer. The error message says so meanwhile, and
    // a reload ends the renderer and loads the page again.
    bool isUnresponsive() const { return m_unresponsive; }
    // Marks the page as not responding at once: something that asked it
    // for an answer got none (see pageAnswers). The tab's own asking clears
    // it as soon as the page answers again.
    virtual void noteUnresponsive() = 0;
    // Ends the process that draws the page (a script that never yields holds
    // it) and loads the page again once the process is gone. Other tabs that
    // the process drew show their failure.
    virtual void restartRenderer() = 0;

    // The address the text typed into the address field stands for: a URL
    // as written, a local address over http, a host name over https, else
    // a web search. None for empty text.
    static std::optional<QUrl> resolve(const QString& text);
    // The web search for the text, as the address field runs it.
    static QUrl searchURL(const QString& text);
    // The address as the address field shows it: encoded, and without a
    // password, which is a secret of the page's.
    static QString addressOf(const QUrl& url);
    // The address cut to what a field or a tooltip can show of it: a page
    // may make its address megabytes long (a fragment it keeps state in),
    // and laying out all of it would hold the window for every change.
    static QString shownAddress(const QString& address);
    // The tab's address as the saved tabs keep it: a huge one without its
    // fragment, then without its query; none when even that is huge.
    static std::optional<QString> savedAddress(const QUrl& url);
    // The longest address the web engine takes, in characters.
    static constexpr qsizetype kLongestAddress = 2 * 1024 * 1024;

Q_SIGNALS:
    void titleChanged();
    void urlChanged();
    void canGoBackChanged();
    void canGoForwardChanged();
    void isLoadingChanged();
    void progressChanged();
    void errorMessageChanged();
    void pageNoticeChanged();
    void addressTextChanged();
    void isEditingAddressChanged();
    void addressFocusRequestChanged();
    // A page script's posted outcome (JSON), as the console hook carried it.
    void scriptResultPosted(const QByteArray& json);
    // A console message of the page or the engine itself that is not the
    // console hook's (an uncaught error's text among them).
    void pageConsoleMessage(const QString& message);
    // The page's renderer ended, or a load after that ended.
    void rendererEndedChanged();

protected:
    explicit BrowserTab(QObject* parent = nullptr);

    void setTitle(const QString& title);
    void setUrl(const QUrl& url);
    void setCanGoBack(bool value);
    void setCanGoForward(bool value);
    void setLoading(bool value);
    void setProgress(double value);
    void setErrorMessage(const QString& message);
    void setPageNotice(const QString& notice);
    // The page's address as it changed, and in the address field unless
    // someone is editing it there.
    void showAddress(const QUrl& url);

    QUuid m_id = QUuid::createUuid();
    QString m_title = QStringLiteral("New Tab");
    QUrl m_url;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    bool m_isLoading = false;
    double m_progress = 0.0;
    QString m_errorMessage;
    QString m_pageNotice;
    QString m_addressText;
    bool m_isEditingAddress = false;
    qint64 m_addressFocusRequest = 0;
    FocusIntent m_focusIntent;
    BrowserConsole* m_console = nullptr;
    bool m_rendererEnded = false;
    bool m_unresponsive = false;
};

} // namespace kestro
