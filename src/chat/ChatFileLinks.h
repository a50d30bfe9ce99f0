#pragma once

#include "chat/ChatInline.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace kestro {

// Whether inline code in a chat names a file of its folder. The cheap tests
// of ChatInline::linkCandidate run at once; the file check runs off the main
// thread (a path on a slow or hung mount must not freeze the window), and
// its answer is kept a few seconds, so that text streaming in and drawn many
// times a second asks the file system once per path. Main thread only.
class ChatFileLinks : public QObject {
    Q_OBJECT
public:
    struct Services {
        // The file check, run on a helper thread.
        ChatInline::Probe probe = ChatInline::probeFileSystem;
        // A monotonic clock in milliseconds.
        std::function<qint64()> now;
        // How long an answer holds before it is checked again.
        qint64 keepMs = 5000;
    };

    struct Answer {
        // False while the check is under way.
        bool known = false;
        std::optional<QUrl> url;
    };

    static ChatFileLinks& shared();
    explicit ChatFileLinks(QObject* parent = nullptr);
    explicit ChatFileLinks(Services services, QObject* parent = nullptr);
    ~ChatFileLinks() override;

    // The file link of inline code `code` in `folder`. Unknown when no
    // answer is kept yet: the check starts and `answered` follows. An
    // answer past its time is still given while it is checked again.
    Answer link(QStringView code, const QString& folder);

Q_SIGNALS:
    // New answers arrived, or kept ones changed.
    void answered();

private:
    struct Kept {
        std::optional<QUrl> url;
        qint64 at = 0;
        bool checking = false;
    };

    void check();
    void apply(const QList<std::pair<QString, std::optional<QUrl>>>& results);
    qint64 now() const;

    Services m_services;
    QHash<QString, Kept> m_kept;
    QStringList m_waiting;
    bool m_running = false;
};

} // namespace kestro
