#include "menubar/AttentionText.h"

#include "platform/Paths.h"
#include "spaces/SpaceStore.h"

namespace kestro::AttentionText {

namespace {

// A path as a folder is compared: no separator at its end, "/" itself kept.
QString withoutTrailingSeparator(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

QString age(const QDateTime& since, const QDateTime& now) {
    if (!since.isValid() || !now.isValid())
        return QStringLiteral("now");
    const qint64 t = since.secsTo(now);
    if (t < 60)
        return QStringLiteral("now");
    if (t < 3600)
        return QString::number(t / 60) + u'm';
    if (t < 86400)
        return QString::number(t / 3600) + u'h';
    return QString::number(t / 86400) + u'd';
}

bool isHere(const std::optional<QString>& windowFolder, const QString& project) {
    if (!windowFolder || windowFolder->isEmpty() || project.isEmpty())
        return false;
    return withoutTrailingSeparator(Paths::standardized(*windowFolder)) == withoutTrailingSeparator(project);
}

QString projectName(const QString& project) { return SpaceStore::load(project).displayName(project); }

QString sender(const AttentionItem& item, bool here) {
    return here ? QStringLiteral("Claude") : projectName(item.project);
}

QString oneLine(QString text) {
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

} // namespace kestro::AttentionText
