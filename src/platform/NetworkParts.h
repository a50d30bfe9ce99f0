#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

class QObject;
class QUrl;

namespace kestro {

// What of the application runs on Qt's network library: fetching what a
// chat shows from a web address. It lives in a module of its own beside the
// executable, loaded when first asked for, so that a window that fetches
// nothing never loads that library nor the ones it brings (Kerberos, the
// proxy resolver). The rest of the application reaches it only through this
// interface.
class NetworkParts {
public:
    virtual ~NetworkParts() = default;

    // The parts, loaded on the first call. A module that cannot be loaded
    // (a damaged installation) ends the process with the reason.
    static NetworkParts& get();
    // The parts when loaded; none before.
    static NetworkParts* loaded();
    // Called by the parts as they load.
    static void install(NetworkParts* parts);

    struct Limits {
        qint64 mostBytes = 0; // more than this ends the fetch as failed
        int timeoutMs = 0;    // the longest time without progress
    };
    // Starts fetching `url` through the process's one manager for such
    // fetches, following a redirect only to an equally safe scheme. `done`
    // gets the body, or none when the fetch failed or was aborted, on
    // `receiver`'s thread; it is dropped when the receiver is gone by then.
    // Returns the fetch, for `abort`; it deletes itself after `done`. Main
    // thread only.
    virtual QObject* fetch(const QUrl& url, Limits limits, QObject* receiver,
                           std::function<void(std::optional<QByteArray>)> done) = 0;
    // Ends a fetch this returned that has not finished yet (`done` gets none).
    virtual void abort(QObject* fetch) = 0;
};

} // namespace kestro
