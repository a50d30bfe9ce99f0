#pragma once

#include <QString>
#include <QUrl>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineSettings;

namespace kestro::BrowserProfile {

// The web profile every browser tab of this process shares: its user agent,
// its storage under the support folder, and the rules pages live by.
//  - A file: page inside the project folder may load files inside the
//    project folder; any other file: page only itself; a folder's listing
//    no file at all.
//  - Scripts cannot open windows without a user gesture.
//  - Links with schemes other than http, https and file are not handed on
//    to the desktop.
//  - Media does not play with sound before the user interacts with the page.
QWebEngineProfile* shared();

// The rules above that do not depend on the profile's interceptor, set on
// `settings`; also what the chat's own profile holds its pages to.
void applyPageRules(QWebEngineSettings& settings);

// Refuses, as it is asked, every feature a page asks leave for (showing
// notifications, the location, the camera and microphone, the screen,
// locking the pointer) and every login a site or a proxy asks for (no
// passwords are kept): no page gets one, and none is left waiting for an
// answer that never comes.
void refusePermissions(QWebEnginePage& page);

// The suffix appended to the engine's own user agent.
inline constexpr char kUserAgentSuffix[] = "Version/26.0 Safari/605.1.15";

// The folder whose file: pages may read one another: the space app's
// project folder unless set; none in the host.
void confineFilesTo(const QString& projectFolder);
QString projectFolder();

// Whether a page at `pageUrl` may load the resource at `requestUrl`: the
// folder rule above for file: pages and files; everything else is allowed.
bool allowsSubresource(const QUrl& pageUrl, const QUrl& requestUrl, const QString& projectFolder);

// Whether the file at `path` is `folder` or inside it, once links and ".."
// are resolved on both; never inside an empty folder.
bool isFileInside(const QString& path, const QString& folder);

} // namespace kestro::BrowserProfile
