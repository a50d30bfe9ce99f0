#include "chat/views/ChatLinks.h"

#include "platform/Log.h"

namespace kestro::ChatLinks {

ChatContext::LinkHandler handler(Routes routes) {
    return [routes = std::move(routes)](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && scheme == QLatin1String("file") && !url.toLocalFile().isEmpty()) {
            if (routes.openFile)
                routes.openFile(url.toLocalFile());
            return;
        }
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
            !url.host().isEmpty()) {
            if (routes.openBrowserTab)
                routes.openBrowserTab(url);
            return;
        }
        if (url.isValid() && (scheme == QLatin1String("mailto") || scheme == QLatin1String("kestro"))) {
            if (routes.openExternally)
                routes.openExternally(url.toString(QUrl::FullyEncoded));
            return;
        }
        qCInfo(lcChat) << "not opening a chat link of this kind:" << url.toString(QUrl::RemoveUserInfo);
    };
}

} // namespace kestro::ChatLinks
