#include "platform/NetworkParts.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace kestro {

namespace {

// The network parts on Qt's network library.
class QtNetworkParts final : public NetworkParts {
public:
    QObject* fetch(const QUrl& url, Limits limits, QObject* receiver,
                   std::function<void(std::optional<QByteArray>)> done) override {
        QNetworkRequest request(url);
        request.setTransferTimeout(limits.timeoutMs);
        QNetworkReply* reply = manager().get(request);
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [reply, most = limits.mostBytes](qint64 received, qint64 total) {
                             if (received > most || total > most)
                                 reply->abort();
                         });
        QObject::connect(reply, &QNetworkReply::finished, receiver, [reply, done = std::move(done)] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError)
                done(std::nullopt);
            else
                done(reply->readAll());
        });
        return reply;
    }

    void abort(QObject* fetch) override {
        if (auto* reply = qobject_cast<QNetworkReply*>(fetch))
            reply->abort();
    }

private:
    QNetworkAccessManager& manager() {
        if (!m_manager) {
            m_manager = new QNetworkAccessManager;
            m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        }
        return *m_manager;
    }

    QNetworkAccessManager* m_manager = nullptr;
};

// Installed as the parts load: as the module opens, or as a program that
// links them starts.
QtNetworkParts g_qtNetworkParts;
const bool g_qtNetworkPartsInstalled = [] {
    NetworkParts::install(&g_qtNetworkParts);
    return true;
}();

} // namespace

} // namespace kestro
