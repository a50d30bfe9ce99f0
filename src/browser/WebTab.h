#pragma once

#include "browser/BrowserTab.h"

#include <QStringList>
#include <QWebEnginePage>

#include <functional>

class QTimer;
class QWebEngineLoadingInfo;

namespace kestro {

// The browser tab over the web engine's page: it drives the page and keeps
// the tab's fields in step with what the page reports.
class WebTab final : public BrowserTab {
    Q_OBJECT
public:
    explicit WebTab(const std::optional<QUrl>& url = std::nullopt, QObject* parent = nullptr);
    ~WebTab() override;

    QWebEnginePage* page() const;

    // How a page's file field asks the user for files. `choose` shows a
    // chooser for the page and waits for its answer in a loop of its own,
    // giving what was chosen (nothing when it was dismissed or closed);
    // `close` closes the chooser shown for the page, if any. The views hand
    // theirs in as they load; without one a field gets nothing.
    struct FileChooser {
        std::function<QStringList(QWebEnginePage& page, QWebEnginePage::FileSelectionMode mode,
                                  const QStringList& oldFiles, const QStringList& acceptedMimeTypes)>
            choose;
        std::function<void(QWebEnginePage& page)> close;
    };
    static void setFileChooser(FileChooser chooser);

    void load(const QUrl& url) override;
    void triggerAction(Action action) override;
    void triggerPageAction(Action action) override;
    void goToHistoryEntry(int offset) override;
    void setRequestTimeout(std::chrono::milliseconds timeout) override;
    void setZoomFactor(double factor) override;
    void restartRenderer() override;
    void noteUnresponsive() override;

private:
    class Page;
    void updateHistory();
    void stop();
    // Runs `start` now, or once the engine has reported the end of a load
    // that was stopped; the tab reads as loading meanwhile.
    void afterStop(std::function<void()> start);
    void stopEnded();
    // Whether the page shows nothing of its own (no address, or a blank one).
    bool showsNoPage() const;
    bool mayBeDownload(const QWebEngineLoadingInfo& info);
    void downloadRefused(const QString& name);
    // Shows the notice afresh: what the reader asked for is refused each
    // time, even after they dismissed the same notice.
    void tellPageNotice(const QString& notice);
    // Ends the renderer as restartRenderer() does, and runs `then` in place
    // of the reload once it is gone (the latest one asked for wins).
    void restartRenderer(std::function<void()> then);
    void rendererTerminated();
    void setRendererEnded(bool ended);
    // Asks the page for a trivial answer; a page that gives none for a
    // while holds its renderer in a script and reads as not responding.
    void checkResponse();
    void responded(quint64 check);
    // Forgets the question out: a document that goes with a navigation
    // takes it along unanswered.
    void forgetCheck();
    void setUnresponsive(bool unresponsive);
    // Ends the renderer of another tab's page of `url`'s site that a script
    // holds, which would take this tab's load of the site and never show
    // it, and runs `start` once it is gone; false, with nothing done, when
    // no such page is open.
    bool afterHeldSite(const QUrl& url, std::function<void()> start);

    std::unique_ptr<Page> m_page;
    QTimer* m_requestTimer = nullptr;
    // Set from a stop of a load the engine still runs until its end is
    // reported (or a few seconds pass without it).
    QTimer* m_stopTimer = nullptr;
    std::function<void()> m_afterStop;
    // The load waiting for another tab's held renderer to end.
    std::function<void()> m_afterHeldSite;
    // A load the tab handed to the page whose end, or whose start, the
    // engine has not reported yet.
    bool m_loadUnended = false;
    bool m_loadUnstarted = false;
    bool m_loadSinceRendererEnded = false;
    // Set while the tab waits for a renderer it ended to go, to load again.
    bool m_restartRenderer = false;
    std::function<void()> m_afterRestart;
    QTimer* m_restartTimer = nullptr;
    QTimer* m_downloadWait = nullptr;
    // The page's title and address as it changes them: shown at once, and
    // when they change again within a moment, only the newest, a moment on.
    template <typename T>
    class Spaced;
    // A title and the page's address when it came.
    struct TitleChange {
        QString title;
        QUrl address;
    };
    std::unique_ptr<Spaced<TitleChange>> m_title;
    std::unique_ptr<Spaced<QUrl>> m_address;
    // The page's address as the engine last reported it.
    QUrl m_pageAddress;
    QTimer* m_responseTimer = nullptr;
    // The question out to the page (0: none) and when it went.
    quint64 m_check = 0;
    quint64 m_lastCheck = 0;
    std::chrono::steady_clock::time_point m_checkSent;
};

} // namespace kestro
