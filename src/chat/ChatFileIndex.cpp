#include "chat/ChatFileIndex.h"

#include "platform/Background.h"
#include "platform/Paths.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace kestro::ChatFileIndex {

namespace {

QHash<QString, QStringList>& cache() {
    static QHash<QString, QStringList> lists;
    return lists;
}

struct Entry {
    QByteArray name;
    bool isDirectory = false;
};

// The entries of one folder, read whole so that only one folder is open at
// a time however deep the walk goes.
std::vector<Entry> entries(const QByteArray& folder) {
    std::vector<Entry> found;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            // Some file systems leave the kind out; lstat never follows a link.
            struct stat info {};
            isDirectory = ::lstat((folder + '/' + name).constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        found.push_back({name, isDirectory});
    }
    ::closedir(dir);
    return found;
}

class Walk {
public:
    Walk(QByteArray root, int limit) : m_root(std::move(root)), m_limit(limit) {}

    QStringList run() {
        if (m_limit > 0)
            visit(m_root, QString());
        return m_paths;
    }

private:
    // False once the list is full.
    bool visit(const QByteArray& folder, const QString& relative) {
        for (const Entry& entry : entries(folder)) {
            QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString name = decode(entry.name);
            if (decode.hasError() || isSkipped(name))
                continue;
            const QString path = relative.isEmpty() ? name : relative + u'/' + name;
            if (entry.isDirectory) {
                if (!visit(folder + '/' + entry.name, path))
                    return false;
                continue;
            }
            m_paths.append(path);
            if (m_paths.size() >= m_limit)
                return false;
        }
        return true;
    }

    QByteArray m_root;
    int m_limit;
    QStringList m_paths;
};

// Lower-cases `path` into `into`, reusing its storage.
void lower(const QString& path, QString& into) {
    into.resize(path.size());
    QChar* out = into.data();
    for (const QChar c : path)
        *out++ = c.unicode() < 0x80 ? QChar(c.unicode() >= 'A' && c.unicode() <= 'Z' ? c.unicode() + 32 : c.unicode())
                                    : c.toLower();
}

// The rank of a lower-cased path for a lower-cased query; -1 when it does
// not match.
int score(QStringView query, QStringView path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView name = path.mid(slash + 1);
    if (name.startsWith(query))
        return 0;
    if (name.contains(query))
        return 1;
    if (path.contains(query))
        return 2;
    if (isSubsequence(query, path))
        return 3;
    return -1;
}

} // namespace

bool isSkipped(const QString& name) {
    static const QSet<QString> names = {
        QStringLiteral(".git"),         QStringLiteral(".build"), QStringLiteral(".swiftpm"),
        QStringLiteral("node_modules"), QStringLiteral("build"),  QStringLiteral("DerivedData"),
        QStringLiteral("Pods"),         QStringLiteral("dist"),   QStringLiteral(".next"),
        QStringLiteral(".venv"),        QStringLiteral("venv"),   QStringLiteral("__pycache__"),
        QStringLiteral(".DS_Store")};
    return names.contains(name);
}

QStringList list(const QString& folder, int limit) {
    return Walk(QFile::encodeName(Paths::standardized(folder)), limit).run();
}

bool isSubsequence(QStringView query, QStringView text) {
    qsizetype at = 0;
    for (const QChar c : query) {
        at = text.indexOf(c, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

QStringList matches(const QString& query, const QStringList& paths, int limit) {
    const QString lowered = query.toLower();
    struct Scored {
        int score;
        qsizetype length;
        qsizetype index;
    };
    std::vector<Scored> scored;
    scored.reserve(static_cast<size_t>(paths.size()));
    QString buffer;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        int s = 0;
        if (!lowered.isEmpty()) {
            lower(paths[i], buffer);
            s = score(lowered, buffer);
        }
        if (s >= 0)
            scored.push_back({s, paths[i].size(), i});
    }
    // Only the first few are wanted; the list's order settles ties.
    const size_t count = std::min(scored.size(), static_cast<size_t>(std::max(limit, 0)));
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(count), scored.end(),
                      [](const Scored& a, const Scored& b) {
                          if (a.score != b.score)
                              return a.score < b.score;
                          return a.length != b.length ? a.length < b.length : a.index < b.index;
                      });
    QStringList best;
    for (size_t i = 0; i < count; ++i)
        best.append(paths[scored[i].index]);
    return best;
}

std::optional<QStringList> cached(const QString& folder) {
    const auto found = cache().constFind(folder);
    if (found == cache().constEnd())
        return std::nullopt;
    return *found;
}

void files(const QString& folder, QObject* receiver, std::function<void(const QStringList&)> done) {
    if (const std::optional<QStringList> paths = cached(folder)) {
        done(*paths);
        return;
    }
    Background::run(
        receiver, [folder] { return list(folder, storedLimit); },
        [folder, done = std::move(done)](QStringList paths) {
            cache().insert(folder, paths);
            done(paths);
        });
}

} // namespace kestro::ChatFileIndex
