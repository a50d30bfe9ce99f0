#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace kestro {

// A deep link of the "kestro" scheme: a request to open a project folder,
// to bring forward a pane in which an agent waits, to create a project or
// to resume a Claude session. The application, the widget and other
// instances build the same URLs from it.
//
//   kestro://open?path=P
//   kestro://reveal?pane=X&path=P
//   kestro://new?name=N
//   kestro://resume?path=P&session=U      (U: a lowercase 8-4-4-4-12 UUID)
class KestroLink {
public:
    enum class Kind { open, reveal, newProject, resume };

    static constexpr const char* scheme = "kestro";

    // Open, or bring forward, the project folder at `path`.
    static KestroLink open(const QString& path);
    // Bring forward the pane `pane` in the project folder `path`.
    static KestroLink reveal(const QString& pane, const QString& path);
    // Create the project `name` in the projects root and start an agent in it.
    static KestroLink newProject(const QString& name);
    // Resume the Claude session `session` in the project folder `path`.
    static KestroLink resume(const QString& path, const QUuid& session);

    Kind kind() const { return m_kind; }
    // The folder of open, reveal and resume links.
    const QString& path() const { return m_path; }
    const QString& pane() const { return m_pane; }
    const QString& name() const { return m_name; }
    const QUuid& session() const { return m_session; }

    // The link a URL stands for: the scheme and the host compared without
    // case, the query's values percent-decoded ("+" stays a plus), members
    // without a value or with an empty one dropped, a later member replacing
    // an earlier one of the same name. None when the host is none of the
    // four, a member the link needs is missing, a new project's name is not
    // acceptable (it comes back cleaned), a resume link's path is not
    // absolute or its session is not a UUID in the 8-4-4-4-12 form, or the
    // URL is longer than any link we write could be. Whether a folder exists
    // is for the one who carries the link out.
    static std::optional<KestroLink> parse(const QUrl& url);

    // The URL, its values percent-encoded so that only letters, digits and
    // "-._~!$'()*,;:@/" stand for themselves, with uppercase escapes.
    QUrl url() const;

    // A proposed project name trimmed of white space and line breaks at both
    // ends; none when that is empty, begins with "." or holds "/", ":" or a
    // character that shows nothing of itself anywhere (VisibleText: controls
    // such as NUL, line breaks, tabs, DEL and C1; bidirectional marks and
    // overrides; zero-width spaces and joiners).
    static std::optional<QString> projectName(const QString& raw);

    bool operator==(const KestroLink&) const = default;

private:
    KestroLink(Kind kind, QString path, QString pane, QString name, QUuid session)
        : m_kind(kind), m_path(std::move(path)), m_pane(std::move(pane)), m_name(std::move(name)),
          m_session(session) {}

    Kind m_kind = Kind::open;
    QString m_path;
    QString m_pane;
    QString m_name;
    QUuid m_session;
};

} // namespace kestro
