#include "platform/Bundle.h"

#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>

namespace kestro {

Expected<Bundle> Bundle::at(const QString& bundlePath) {
    Bundle b;
    b.m_path = QDir::cleanPath(QFileInfo(bundlePath).absoluteFilePath());
    auto info = PropertyList::readFile(b.infoPlistPath());
    if (!info)
        return Expected<Bundle>::failure(info.error());
    b.m_info = std::move(info).value();
    return b;
}

Expected<Bundle> Bundle::containing(const QString& executablePath) {
    const QFileInfo exe(executablePath);
    QDir macos = exe.absoluteDir();
    QDir contents = macos;
    QDir bundle = macos;
    const bool shaped = macos.dirName() == QLatin1String("MacOS") && contents.cdUp()
        && contents.dirName() == QLatin1String("Contents") && bundle.cdUp() && bundle.cdUp()
        && bundle.dirName().endsWith(QLatin1String(".app"));
    if (!shaped)
        return Expected<Bundle>::failure(
            QStringLiteral("%1 is not inside an application bundle").arg(executablePath));
    return at(bundle.absolutePath());
}

QString Bundle::runningExecutable() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

const Bundle& Bundle::main() {
    static const Bundle running = [] {
        auto b = containing(runningExecutable());
        return b ? b.value() : Bundle();
    }();
    return running;
}

QString Bundle::infoPlistPath() const { return m_path + QStringLiteral("/Contents/Info.plist"); }
QString Bundle::resourcesPath() const { return m_path + QStringLiteral("/Contents/Resources"); }

QString Bundle::executablePath() const {
    QString name = m_info.value(QStringLiteral("CFBundleExecutable")).toString();
    if (name.isEmpty())
        name = QFileInfo(m_path).completeBaseName();
    return m_path + QStringLiteral("/Contents/MacOS/") + name;
}

QString Bundle::identifier() const { return m_info.value(QStringLiteral("CFBundleIdentifier")).toString(); }
QString Bundle::shortVersion() const { return m_info.value(QStringLiteral("CFBundleShortVersionString")).toString(); }
QString Bundle::buildVersion() const { return m_info.value(QStringLiteral("CFBundleVersion")).toString(); }

} // namespace kestro
