#pragma once

#include "app/DeepLinks.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kestro {

class Workspace;

// What the application is handed to open: the words it was started with and
// the URLs a second start or the desktop hands the running instance. Each
// one goes, in order, to where its scheme says:
//   "kestro"          DeepLinks::perform; links from other programs ask
//                     the user first, those the application made do not
//   "http", "https"   a new browser tab while a folder is open, else the
//                     desktop's default browser
//   "file", a path    Workspace::open
// Anything else is logged and dropped, so that no string is taken for a path.
class OpenRequests {
public:
    struct Handlers {
        // Hands an address to the desktop (xdg-open).
        std::function<void(const QString&)> openExternally;
        // Brings the window forward.
        std::function<void()> showWindow;
        // What carrying out "kestro" links needs.
        DeepLinks::Services links;
    };

    OpenRequests(Workspace& workspace, Handlers handlers);

    // `trusted`: the request proved it comes from the application itself
    // (it carried the link token).
    void open(const QStringList& urls, bool trusted = false) const;
    void open(const QString& url, bool trusted = false) const;

    // The words after the program path as URLs to open, relative paths made
    // absolute against `currentDir`; the "-KestroDemo <value>" pair is no
    // file and is left out.
    static QStringList fromArguments(const QStringList& arguments, const QString& currentDir);

private:
    void openLink(const QString& url, bool trusted) const;

    Workspace& m_workspace;
    Handlers m_handlers;
};

} // namespace kestro
