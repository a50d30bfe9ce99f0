#include "browser/BrowserProfile.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SharedGLContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace kestro::BrowserProfile {

namespace {

// Resolves links and "..", so a path that leaves a folder by either way is
// seen to leave it.
QString realPath(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

class FileScopeInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        // Top-level navigations are the user's (or a link's) choice of page.
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            return;
        if (!allowsSubresource(info.firstPartyUrl(), info.requestUrl())) {
            qCInfo(lcBrowser) << "blocked" << info.requestUrl().toString() << "from"
                              << info.firstPartyUrl().toString();
            info.block(true);
        }
    }
};

} // namespace

bool allowsSubresource(const QUrl& pageUrl, const QUrl& requestUrl) {
    if (!pageUrl.isLocalFile() || !requestUrl.isLocalFile())
        return true;
    const QString folder = realPath(QFileInfo(pageUrl.toLocalFile()).absolutePath());
    const QString target = realPath(requestUrl.toLocalFile());
    return target == folder || target.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

QWebEngineProfile* shared() {
    static QWebEngineProfile* profile = [] {
        // The engine's first object: the GL context it shares is made now.
        SharedGLContext::ensure();
        auto* p = new QWebEngineProfile(QStringLiteral("Kestro"), QCoreApplication::instance());
        const QString storage = Paths::supportFolder() + QStringLiteral("/Browser");
        p->setPersistentStoragePath(storage);
        p->setCachePath(storage + QStringLiteral("/Cache"));
        p->setHttpUserAgent(p->httpUserAgent() + u' ' + QLatin1String(kUserAgentSuffix));
        p->setUrlRequestInterceptor(new FileScopeInterceptor(p));

        QWebEngineSettings* s = p->settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
        // A page that loads never takes the keyboard from where the owner
        // is typing.
        s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
        s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        return p;
    }();
    return profile;
}

} // namespace kestro::BrowserProfile
