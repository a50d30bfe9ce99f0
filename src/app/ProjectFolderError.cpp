#include "app/ProjectFolderError.h"

namespace kestro {

QString ProjectFolderError::title() const {
    switch (kind) {
    case Kind::invalidName:
        return u'\u201C' + name + QStringLiteral("\u201D can\u2019t be a project name");
    case Kind::exists:
        return u'\u201C' + name + QStringLiteral("\u201D already exists");
    case Kind::failed:
        break;
    }
    return QStringLiteral("Couldn\u2019t create \u201C") + name + u'\u201D';
}

QString ProjectFolderError::informative() const {
    switch (kind) {
    case Kind::invalidName:
        return QStringLiteral("Use a name without \u201C/\u201D or \u201C:\u201D that doesn\u2019t start with a dot.");
    case Kind::exists:
        return QStringLiteral("Pick another name, or open the existing project from the list.");
    case Kind::failed:
        break;
    }
    return reason;
}

} // namespace kestro
