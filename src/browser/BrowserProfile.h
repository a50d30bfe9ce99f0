#pragma once

#include <QUrl>

class QWebEngineProfile;

namespace kestro::BrowserProfile {

// The web profile every browser tab of this process shares: its user agent,
// its storage under the support folder, and the rules pages live by.
//  - A file: page may load files from its own folder and below, nothing else.
//  - Scripts cannot open windows without a user gesture.
//  - Links with schemes other than http, https and file are not handed on
//    to the desktop.
//  - Media does not play with sound before the user interacts with the page.
QWebEngineProfile* shared();

// The suffix appended to the engine's own user agent.
inline constexpr char kUserAgentSuffix[] = "Version/26.0 Safari/605.1.15";

// Whether a page at `pageUrl` may load the resource at `requestUrl`: the
// folder rule for file: pages; everything else is allowed.
bool allowsSubresource(const QUrl& pageUrl, const QUrl& requestUrl);

} // namespace kestro::BrowserProfile
