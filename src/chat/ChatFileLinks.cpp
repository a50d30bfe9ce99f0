#include "chat/ChatFileLinks.h"

#include "platform/Background.h"

#include <QElapsedTimer>

namespace kestro {

namespace {

// Answers kept beyond this many are dropped, oldest first, when stale.
constexpr qsizetype kMostKept = 2000;

} // namespace

ChatFileLinks& ChatFileLinks::shared() {
    static ChatFileLinks* instance = new ChatFileLinks;
    return *instance;
}

ChatFileLinks::ChatFileLinks(QObject* parent) : ChatFileLinks(Services{}, parent) {}

ChatFileLinks::ChatFileLinks(Services services, QObject* parent) : QObject(parent), m_services(std::move(services)) {
    if (!m_services.probe)
        m_services.probe = ChatInline::probeFileSystem;
}

ChatFileLinks::~ChatFileLinks() = default;

qint64 ChatFileLinks::now() const {
    if (m_services.now)
        return m_services.now();
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

ChatFileLinks::Answer ChatFileLinks::link(QStringView code, const QString& folder) {
    if (folder.isEmpty())
        return {true, std::nullopt};
    const std::optional<QString> path = ChatInline::linkCandidate(code, folder);
    if (!path)
        return {true, std::nullopt};
    const auto it = m_kept.find(*path);
    if (it == m_kept.end()) {
        m_kept.insert(*path, Kept{std::nullopt, 0, true});
        m_waiting.append(*path);
        check();
        return {false, std::nullopt};
    }
    if (it->at == 0)
        return {false, std::nullopt};
    if (!it->checking && now() - it->at >= m_services.keepMs) {
        it->checking = true;
        m_waiting.append(*path);
        check();
    }
    return {true, it->url};
}

void ChatFileLinks::check() {
    if (m_running || m_waiting.isEmpty())
        return;
    m_running = true;
    const QStringList paths = std::exchange(m_waiting, {});
    // One batch at a time: a check that hangs holds up later checks and one
    // thread of the background pool, never the window.
    Background::run(
        this,
        [paths, probe = m_services.probe] {
            QList<std::pair<QString, std::optional<QUrl>>> results;
            for (const QString& path : paths) {
                const std::optional<bool> isFolder = probe(path);
                results.append({path, isFolder && !*isFolder ? std::optional(QUrl::fromLocalFile(path)) : std::nullopt});
            }
            return results;
        },
        [this](const QList<std::pair<QString, std::optional<QUrl>>>& results) { apply(results); });
}

void ChatFileLinks::apply(const QList<std::pair<QString, std::optional<QUrl>>>& results) {
    m_running = false;
    const qint64 at = std::max<qint64>(now(), 1);
    bool changed = false;
    for (const auto& [path, url] : results) {
        Kept& kept = m_kept[path];
        changed = changed || kept.at == 0 || kept.url != url;
        kept = Kept{url, at, false};
    }
    if (m_kept.size() > kMostKept) {
        for (auto it = m_kept.begin(); it != m_kept.end();) {
            if (!it->checking && at - it->at >= m_services.keepMs)
                it = m_kept.erase(it);
            else
                ++it;
        }
    }
    check();
    if (changed)
        Q_EMIT answered();
}

} // namespace kestro
