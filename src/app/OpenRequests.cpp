/*
 * Sorts each request by its scheme and passes it to the workspace, the browser tabs, the desktop
 * or the link code. Start-up words first go through fromArguments, which turns them into URLs that
 * open accepts.
 */
#include "app/OpenRequests.h"

#include "app/DeepLinks.h"
#include "app/Workspace.h"
#include "platform/Log.h"
#include "shared/KestroLink.h"

#include <QDir>
#include <QUrl>

namespace kestro {

OpenRequests::OpenRequests(Workspace& workspace, Handlers handlers)
    : m_workspace(workspace), m_handlers(std::move(handlers)) {}

void OpenRequests::open(const QStringList& urls, bool trusted) const {
    for (const QString& url : urls)
        open(url, trusted);
}

void OpenRequests::open(const QString& text, bool trusted) const {
    // A plain path skips URL parsing, so "/tmp/a#b.txt" keeps its "#" as part of the name.
    if (text.startsWith(u'/')) {
        m_workspace.open(text);
        return;
    }
    // A link as a terminal hands it on may hold spaces, quotes or angle
    // brackets: they are percent-encoded, as a browser's address bar does.
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String(KestroLink::scheme)) {
        openLink(text, trusted);
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (m_workspace.root()) {
            m_workspace.openTabs().openBrowserTab(url);
            if (m_handlers.showWindow)
                m_handlers.showWindow();
        } else if (m_handlers.openExternally) {
            // Taken only while no folder is open; if this handler is not set either, the address
            // is dropped.
            m_handlers.openExternally(url.toString(QUrl::FullyEncoded));
        }
    } else if (scheme == QLatin1String("file") && url.isLocalFile() && url.host().isEmpty()) {
        m_workspace.open(url.toLocalFile());
    } else {
        qCInfo(lcApp) << "dropped a request to open" << text;
    }
}

void OpenRequests::openLink(const QString& text, bool trusted) const {
    const auto link = KestroLink::parse(QUrl(text));
    if (!link) {
        qCInfo(lcApp) << "dropped a link that does not read:" << text.left(200);
        return;
    }
    DeepLinks::perform(*link, m_workspace, m_handlers.links, trusted);
}

QStringList OpenRequests::fromArguments(const QStringList& arguments, const QString& currentDir) {
    QStringList urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if (word == QLatin1String("-KestroDemo")) {
            // Steps over the value, and the loop's own increment moves past it: with the option at
            // 1 and its value at 2, the next word read is 3.
            ++i;
            continue;
        }
        if (word.isEmpty())
            continue;
        const QUrl url = QUrl::fromUserInput(word, currentDir, QUrl::AssumeLocalFile);
        if (url.isValid())
            urls << url.toString(QUrl::FullyEncoded);
    }
    return urls;
}

} // namespace kestro
