#pragma once

#include "platform/Opener.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace kestro {

// What every chat widget needs to know of its surroundings: the chat's
// scale z (every size in the chat is a base size times z, unless it is
// fixed), its project folder (for file links in inline code) and what a
// click on a link does. A host widget (the chat view, a card shown
// elsewhere) holds one for everything below it; a widget sees the context
// of its nearest ancestor that holds one, and without one scale 1, no
// folder and links that open nothing. Main thread only.
class ChatContext : public QObject {
    Q_OBJECT
public:
    using LinkHandler = std::function<void(const QUrl&)>;
    // What the media cards do with their item beyond showing it. The
    // application hands in the workspace's browser tabs and the desktop's
    // opener; without them, those menu items do nothing.
    struct MediaRoutes {
        // Opens a browser tab after the active one and makes it active.
        std::function<void(const QUrl& url)> openBrowserTab;
        // Hands a local file to its default application.
        Opener::Function openExternally;
        // Shows a file selected in the file manager.
        std::function<void(const QString& path)> reveal;
    };

    // The context `host` holds, made on first use; it lives as long as the
    // host.
    static ChatContext* install(QWidget* host);
    // The context of `widget` or its nearest ancestor, if any.
    static ChatContext* of(const QWidget* widget);

    // The values a widget sees, defaults without a context.
    static double scaleOf(const QWidget* widget);
    static QString folderOf(const QWidget* widget);
    // Hands a link to the handler of the widget's context.
    static void openLink(const QWidget* widget, const QUrl& url);

    // Calls `apply` now and whenever what `widget` sees may have changed: its
    // context's scale or folder changed, or the widget was moved or shown
    // under another context. `apply` runs only when the scale or the folder
    // it would see differs from the last time; it belongs to the widget.
    static void follow(QWidget* widget, std::function<void()> apply);

    double scale() const { return m_scale; }
    void setScale(double scale);
    const QString& folder() const { return m_folder; }
    void setFolder(const QString& folder);
    void setLinkHandler(LinkHandler handler) { m_linkHandler = std::move(handler); }
    const LinkHandler& linkHandler() const { return m_linkHandler; }
    void setMediaRoutes(MediaRoutes routes) { m_mediaRoutes = std::move(routes); }
    // The routes `widget` sees: its context's, else the file manager's
    // reveal alone.
    static MediaRoutes mediaRoutesOf(const QWidget* widget);

Q_SIGNALS:
    // The scale or the folder changed.
    void changed();

private:
    explicit ChatContext(QWidget* host);

    double m_scale = 1.0;
    QString m_folder;
    LinkHandler m_linkHandler;
    MediaRoutes m_mediaRoutes;
};

} // namespace kestro
