#include "browser/BrowserBridge.h"

#include "platform/Bundle.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QStringList>

namespace kestro::BrowserBridge {

QString bin() { return Paths::supportFolder() + QStringLiteral("/bin"); }

void configure(QMap<QString, QString>& environment, const QString& shell) {
    Q_UNUSED(shell)
    const Bundle& bundle = Bundle::main();
    if (bundle.isValid() && bundle.path().endsWith(QStringLiteral(".app")) && !bundle.identifier().isEmpty())
        environment.insert(QStringLiteral("KESTRO_BUNDLE_ID"), bundle.identifier());
    else
        environment.remove(QStringLiteral("KESTRO_BUNDLE_ID"));

    const QString folder = bin();
    if (!Paths::ensureFolder(folder, 0700) || !QFileInfo(folder).isDir()) {
        environment.remove(QStringLiteral("KESTRO_BIN"));
        return;
    }
    environment.insert(QStringLiteral("KESTRO_BIN"), folder);
    const QString inherited = environment.value(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    QStringList entries{folder};
    for (const QString& entry : inherited.split(u':', Qt::SkipEmptyParts)) {
        if (entry != folder)
            entries.append(entry);
    }
    environment.insert(QStringLiteral("PATH"), entries.join(u':'));
}

} // namespace kestro::BrowserBridge
