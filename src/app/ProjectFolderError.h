#pragma once

#include <QString>

namespace kestro {

// Why a new project folder was not made.
struct ProjectFolderError {
    enum class Kind {
        invalidName, // `name` as it was given
        exists,      // `name` cleaned
        failed,      // `name` cleaned, `reason` the system's description
    };
    Kind kind = Kind::invalidName;
    QString name;
    QString reason;

    // The heading of the alert that reports it.
    QString title() const;
    // The alert's informative text.
    QString informative() const;

    bool operator==(const ProjectFolderError&) const = default;
};

} // namespace kestro
