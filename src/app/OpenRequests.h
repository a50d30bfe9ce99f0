#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kestro {

class Workspace;

// What the application is handed to open: the words it was started with and
// the URLs a second start or the desktop hands the running instance. Each
// one goes, in order, to where its scheme says:
//   "kestro"          the link handler (an `open` link brings the project's
//                     console forward here, or opens the folder elsewhere)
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
    };

    OpenRequests(Workspace& workspace, Handlers handlers);

    void open(const QStringList& urls) const;
    void open(const QString& url) const;

    // The words after the program path as URLs to open, relative paths made
    // absolute against `currentDir`; the "-KestroDemo <value>" pair is no
    // file and is left out.
    static QStringList fromArguments(const QStringList& arguments, const QString& currentDir);

private:
    void openLink(const QString& url) const;

    Workspace& m_workspace;
    Handlers m_handlers;
};

} // namespace kestro
