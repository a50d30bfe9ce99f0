#include "browser/BrowserProfile.h"

#include "browser/WebEngineStart.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "spaces/SpaceApps.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <mutex>
#include <optional>

namespace kestro::BrowserProfile {

namespace {

// Resolves links and "..", so a path that leaves a folder by either way is
// seen to leave it.
QString realPath(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

std::mutex g_folderLock;
std::optional<QString> g_projectFolder;

bool isInside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

class FileScopeInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        // Top-level navigations are the user's (or a link's) choice of page.
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            return;
        if (!allowsSubresource(info.firstPartyUrl(), info.requestUrl(), projectFolder())) {
            qCInfo(lcBrowser) << "blocked" << info.requestUrl().toString() << "from"
                              << info.firstPartyUrl().toString();
            info.block(true);
        }
    }
};

} // namespace

void confineFilesTo(const QString& folder) {
    std::lock_guard guard(g_folderLock);
    g_projectFolder = folder.isEmpty() ? QString() : realPath(folder);
}

QString projectFolder() {
    std::lock_guard guard(g_folderLock);
    if (!g_projectFolder) {
        const auto folder = SpaceApps::folder();
        g_projectFolder = folder ? realPath(*folder) : QString();
    }
    return *g_projectFolder;
}

bool allowsSubresource(const QUrl& pageUrl, const QUrl& requestUrl, const QString& projectFolder) {
    if (!pageUrl.isLocalFile() || !requestUrl.isLocalFile())
        return true;
    const QString pagePath = pageUrl.toLocalFile();
    // A folder's listing stands for the folder, not for what is in it.
    if (pagePath.endsWith(u'/') || QFileInfo(pagePath).isDir())
        return false;
    if (isFileInside(pagePath, projectFolder))
        return isFileInside(requestUrl.toLocalFile(), projectFolder);
    return realPath(requestUrl.toLocalFile()) == realPath(pagePath);
}

bool isFileInside(const QString& path, const QString& folder) {
    return !folder.isEmpty() && isInside(realPath(path), realPath(folder));
}

QWebEngineProfile* shared() {
    static QWebEngineProfile* profile = [] {
        // The engine's first object: the process is readied for it now.
        WebEngineStart::ensure();
        auto* p = new QWebEngineProfile(QStringLiteral("Kestro"), QCoreApplication::instance());
        const QString storage = Paths::supportFolder() + QStringLiteral("/Browser");
        p->setPersistentStoragePath(storage);
        p->setCachePath(storage + QStringLiteral("/Cache"));
        p->setHttpUserAgent(p->httpUserAgent() + u' ' + QLatin1String(kUserAgentSuffix));
        p->setUrlRequestInterceptor(new FileScopeInterceptor(p));

        applyPageRules(*p->settings());
        return p;
    }();
    return profile;
}

void applyPageRules(QWebEngineSettings& s) {
    // File pages read the files beside them (the interceptor keeps them to
    // their folder) and get no exemption from the web's cross-origin rules.
    s.setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s.setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s.setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // No audio or video plays before the user acts on the page.
    s.setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    // A page that loads never takes the keyboard from where the owner is
    // typing.
    s.setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // Links of other schemes are never handed to the desktop.
    s.setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

void refusePermissions(QWebEnginePage& page) {
    QObject::connect(&page, &QWebEnginePage::featurePermissionRequested, &page,
                     [p = &page](const QUrl& origin, QWebEnginePage::Feature feature) {
                         p->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     });
    // An empty authenticator cancels the login. Left as it comes, the
    // engine sends an empty login again and again, and the page ends in an
    // error that explains nothing; cancelled, the server's own page for the
    // refusal shows.
    QObject::connect(&page, &QWebEnginePage::authenticationRequired, &page,
                     [](const QUrl&, QAuthenticator* login) { *login = QAuthenticator(); });
    QObject::connect(&page, &QWebEnginePage::proxyAuthenticationRequired, &page,
                     [](const QUrl&, QAuthenticator* login, const QString&) { *login = QAuthenticator(); });
}

} // namespace kestro::BrowserProfile
