#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kestro {

// A deep link of the "kestro" scheme. So far only the `open` link, which
// asks the instance of a project folder to open (or bring forward) it, and
// the rule for a new project's name.
class KestroLink {
public:
    static constexpr const char* scheme = "kestro";

    // The link that opens the project folder at `path`.
    static KestroLink open(const QString& path);
    const QString& path() const { return m_path; }

    // The link a URL stands for: the scheme and the host compared without
    // case, the "path" value percent-decoded and an absolute path that
    // exists. None for anything else (so far only `open` links are read).
    static std::optional<KestroLink> parse(const QUrl& url);

    // kestro://open?path=P, the value percent-encoded so that only letters,
    // digits and "-._~!$'()*,;:@/" stand for themselves.
    QUrl url() const;

    // A proposed project name trimmed of white space at both ends; none when
    // that is empty, begins with "." or holds "/", ":" or NUL.
    static std::optional<QString> projectName(const QString& raw);

private:
    QString m_path;
};

} // namespace kestro
