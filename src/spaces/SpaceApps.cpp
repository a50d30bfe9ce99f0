#include "spaces/SpaceApps.h"

#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/ColorMath.h"
#include "platform/Bus.h"
#include "platform/DesktopEntry.h"
#include "platform/Icns.h"
#include "platform/Log.h"
#include "platform/PathText.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"
#include "shared/KestroGlyph.h"
#include "shared/ProjectsSnapshot.h"
#include "spaces/AppIconArt.h"
#include "spaces/Shared.h"
#include "spaces/SpaceStore.h"
#include "spaces/SpaceTheme.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <cstdio>
#include <climits>
#include <unistd.h>

namespace kestro::SpaceApps {

namespace {

const QString kRecordKey = QStringLiteral("spaceApps");
const QString kExecutableName = QStringLiteral("Kestro");
const QString kIdentifierPrefix = QStringLiteral(KESTRO_BUNDLE_ID ".space.");
constexpr int kToolTimeoutMs = 15000;
constexpr int kMaxBaseLength = 60;
// A file name holds 255 bytes: the base name leaves room for " NN.app".
constexpr qsizetype kMaxBaseBytes = 255 - qsizetype(sizeof(" 99.app") - 1);

bool exists(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

QString linksFolder() { return directory() + QStringLiteral("/.folders"); }

std::optional<QByteArray> linkTarget(const QString& link) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
    if (n <= 0 || n >= ssize_t(sizeof target))
        return std::nullopt;
    return QByteArray(target, n);
}

// The folder a standardized path stands for in the record: for one of our
// links to a folder whose name is not UTF-8, that folder's lossless form.
QString recordedFolder(const QString& standard) {
    const QString root = linksFolder() + u'/';
    if (!standard.startsWith(root) || QStringView(standard).sliced(root.size()).count(u'/') != 1)
        return standard;
    const auto target = linkTarget(standard);
    if (!target)
        return standard;
    const QString form = PathText::lossless(*target);
    return PathText::isEncoded(form) ? form : standard;
}

// Makes the link openablePath() names for a folder in the lossless form.
Status linkFolder(const QString& form, const QString& link) {
    const QByteArray target = PathText::bytes(form);
    if (linkTarget(link) == target)
        return {};
    if (!QDir().mkpath(QFileInfo(link).absolutePath()))
        return Status::failure(QStringLiteral("Couldn’t create the folder of %1").arg(link));
    const QByteArray path = QFile::encodeName(link);
    ::unlink(path.constData());
    if (::symlink(target.constData(), path.constData()) != 0)
        return Status::failure(QStringLiteral("Couldn’t link %1 to its folder").arg(link));
    return {};
}

QString contents(const QString& bundle) { return bundle + QStringLiteral("/Contents"); }
QString executableIn(const QString& bundle) { return contents(bundle) + QStringLiteral("/MacOS/") + kExecutableName; }
QString resourcesIn(const QString& bundle) { return contents(bundle) + QStringLiteral("/Resources"); }

// Runs a tool with its output discarded and waits up to the time-out;
// its exit status, or -1 when it did not start or did not end in time.
int run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(kToolTimeoutMs))
        return -1;
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Writes `data` unless the file already holds exactly it; true when written.
Expected<bool> writeIfDifferent(const QString& path, const QByteArray& data, unsigned mode) {
    if (RegularFile::holdsExactly(path, data))
        return false;
    const Status written = AtomicFile::write(path, data, mode);
    if (!written)
        return Expected<bool>::failure(written.error());
    return true;
}

QString describe(const SpaceIcon& icon) {
    auto quoted = [](const QString& s) {
        QString out;
        for (const QChar c : s) {
            switch (c.unicode()) {
            case u'"': out += QLatin1String("\\\""); break;
            case u'\\': out += QLatin1String("\\\\"); break;
            case u'\n': out += QLatin1String("\\n"); break;
            case u'\t': out += QLatin1String("\\t"); break;
            case u'\r': out += QLatin1String("\\r"); break;
            default: out += c;
            }
        }
        return u'"' + out + u'"';
    };
    switch (icon.kind()) {
    case SpaceIcon::Kind::mark: return QStringLiteral("mark");
    case SpaceIcon::Kind::monogram: return QStringLiteral("monogram");
    case SpaceIcon::Kind::symbol: return QStringLiteral("symbol(") + quoted(icon.text()) + u')';
    case SpaceIcon::Kind::emoji: return QStringLiteral("emoji(") + quoted(icon.text()) + u')';
    }
    return {};
}

} // namespace

AppIconArt iconArt(const SpaceTheme& space, const QString& displayName) {
    AppIconArt::Glyph glyph;
    switch (space.icon.kind()) {
    case SpaceIcon::Kind::mark: glyph.kind = AppIconArt::GlyphKind::Mark; break;
    case SpaceIcon::Kind::monogram:
        glyph = {AppIconArt::GlyphKind::Monogram, SpaceTheme::monogram(displayName)};
        break;
    case SpaceIcon::Kind::symbol: glyph = {AppIconArt::GlyphKind::Symbol, space.icon.text()}; break;
    case SpaceIcon::Kind::emoji: glyph = {AppIconArt::GlyphKind::Emoji, space.icon.text()}; break;
    }
    return AppIconArt(space.accent(), glyph);
}

namespace {

std::optional<QByteArray> encode(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

// PNG renderings of one icon, each size drawn once.
class Renderings {
public:
    explicit Renderings(AppIconArt art) : m_art(std::move(art)) {}
    std::optional<QByteArray> png(int pixels) {
        auto it = m_done.find(pixels);
        if (it == m_done.end())
            it = m_done.insert(pixels, encode(m_art.render(pixels)));
        return it.value();
    }

private:
    AppIconArt m_art;
    QHash<int, std::optional<QByteArray>> m_done;
};

Status writeIconFile(Renderings& renderings, const QString& path) {
    QList<Icns::Image> images;
    for (const int points : {16, 32, 128, 256, 512}) {
        for (const int scale : {1, 2}) {
            const int pixels = points * scale;
            if (const auto bytes = renderings.png(pixels))
                images.append({Icns::typeFor(pixels, scale), *bytes});
        }
    }
    return AtomicFile::write(path, Icns::pack(images), 0644);
}

// The PNG icons the desktop entry names, in the user's hicolor theme.
Status writeThemeIcons(Renderings& renderings, const QString& iconName) {
    for (const int pixels : DesktopEntry::iconSizes()) {
        const auto bytes = renderings.png(pixels);
        if (!bytes)
            continue;
        const QString path = DesktopEntry::iconPath(iconName, pixels);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return Status::failure(QStringLiteral("Couldn’t create the folder of %1").arg(path));
        const Status written = AtomicFile::write(path, *bytes, 0644);
        if (!written)
            return written;
    }
    return {};
}

bool themeIconsExist(const QString& iconName) {
    for (const int pixels : DesktopEntry::iconSizes())
        if (!QFileInfo::exists(DesktopEntry::iconPath(iconName, pixels)))
            return false;
    return true;
}

QByteArray desktopEntry(const QString& bundle, const QString& identifier, const QString& displayName) {
    DesktopEntry::Entry entry;
    entry.name = displayName;
    entry.icon = identifier;
    entry.arguments = {executableIn(bundle)};
    entry.fieldCodes = QStringLiteral("%U");
    entry.startupWMClass = identifier;
    entry.categories = QStringLiteral("Development;");
    return DesktopEntry::render(entry);
}

void storeBundle(const QString& folder, const QString& bundle) {
    // One key of the map changes; every other entry stays as it is, also
    // one this version cannot read.
    const Status stored = Shared::defaults().update(kRecordKey, [&](const QVariant& current) {
        QVariantMap map = Defaults::isDictionary(current) ? current.toMap() : QVariantMap();
        map.insert(folder, bundle);
        return QVariant(map);
    });
    if (!stored)
        qCWarning(lcSpaces, "Couldn’t record the app of %s: %s", qUtf8Printable(folder), qUtf8Printable(stored.error()));
}

QString chooseLocation(const QString& folder, const QMap<QString, QString>& map, const QString& displayName) {
    const QString base = bundleBaseName(displayName);
    const QString dir = directory();
    const QString ours = map.value(folder);
    QString candidate = dir + u'/' + base + QStringLiteral(".app");
    for (int counter = 2;; ++counter) {
        QString owner;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (it.value() == candidate) {
                owner = it.key();
                break;
            }
        const bool free = owner.isEmpty() ? !QFileInfo::exists(candidate) || candidate == ours : owner == folder;
        if (free)
            return candidate;
        candidate = dir + u'/' + base + u' ' + QString::number(counter) + QStringLiteral(".app");
    }
}

} // namespace

QString directory() { return Paths::spaceAppsFolder(); }

std::optional<QString> folder() {
    static const std::optional<QString> value = []() -> std::optional<QString> {
        const QVariant v = Bundle::main().value(QStringLiteral("KestroFolder"));
        if (!Defaults::isString(v))
            return std::nullopt;
        return openablePath(v.toString());
    }();
    return value;
}

bool isFolderApp() { return folder().has_value(); }

QString hostBundlePath() {
    static const QString value = [] {
        const QVariant host = Bundle::main().value(QStringLiteral("KestroHost"));
        if (isFolderApp() && Defaults::isString(host))
            return host.toString();
        return Bundle::main().path();
    }();
    return value;
}

std::optional<QString> hostExecutable() { return hostExecutable(Bundle::main()); }

std::optional<QString> hostExecutable(const Bundle& bundle) {
    if (Defaults::isString(bundle.value(QStringLiteral("KestroFolder")))) {
        const QVariant host = bundle.value(QStringLiteral("KestroHost"));
        if (!Defaults::isString(host))
            return std::nullopt;
        return executableIn(host.toString());
    }
    if (!bundle.isValid())
        return std::nullopt;
    return bundle.executablePath();
}

QString openablePath(const QString& folder) {
    const QString standard = PathText::standardized(folder);
    if (!PathText::isEncoded(standard))
        return standard;
    const QByteArray bytes = PathText::bytes(standard);
    const QString name = QFile::decodeName(bytes.mid(bytes.lastIndexOf('/') + 1));
    return linksFolder() + u'/' + digest(standard) + u'/' + (name.isEmpty() ? QStringLiteral("folder") : name);
}

QString digest(const QString& folder) {
    const QByteArray bytes = PathText::bytes(recordedFolder(PathText::standardized(folder)));
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.left(6).toHex());
}

QString bundleIdentifier(const QString& folder) { return kIdentifierPrefix + digest(folder); }

QString bundleBaseName(const QString& displayName) {
    QString name = displayName;
    // "%" would start a field code in the desktop entry's command.
    name.replace(u'/', u'-').replace(u':', u'-').replace(u'%', u'-');
    auto trimmable = [](QChar c) { return c.isSpace() || c == u'.'; };
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && trimmable(name.at(start)))
        ++start;
    while (end > start && trimmable(name.at(end - 1)))
        --end;
    name = name.mid(start, end - start);
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = u'-';
    if (name.isEmpty())
        return QStringLiteral("Untitled Space");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    int count = 0;
    qsizetype cut = 0;
    qsizetype bytes = 0;
    for (qsizetype boundary = graphemes.toNextBoundary(); boundary >= 0 && count < kMaxBaseLength;
         boundary = graphemes.toNextBoundary(), ++count) {
        bytes += QStringView(name).sliced(cut, boundary - cut).toUtf8().size();
        if (bytes > kMaxBaseBytes)
            break;
        cut = boundary;
    }
    return name.left(cut);
}

QMap<QString, QString> record() {
    QMap<QString, QString> map;
    const QVariantMap stored = Shared::defaults().dictionary(kRecordKey);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (Defaults::isString(it.value()))
            map.insert(it.key(), it.value().toString());
    return map;
}

QString appURL(const QString& folder) {
    const QString standard = recordedFolder(PathText::standardized(folder));
    const QString opened = openablePath(standard);
    return chooseLocation(standard, record(), SpaceStore::load(opened).displayName(opened));
}

QVariantMap infoPlist(const QString& folder, const QString& displayName, const QVariantMap& hostInfo) {
    auto hostString = [&](const char* key, const char* fallback) {
        const QVariant v = hostInfo.value(QLatin1String(key));
        return Defaults::isString(v) ? v.toString() : QString::fromLatin1(fallback);
    };
    return {
        {QStringLiteral("CFBundleName"), displayName},
        {QStringLiteral("CFBundleDisplayName"), displayName},
        {QStringLiteral("CFBundleIdentifier"), bundleIdentifier(folder)},
        {QStringLiteral("CFBundleExecutable"), kExecutableName},
        {QStringLiteral("CFBundleIconFile"), QStringLiteral("AppIcon")},
        {QStringLiteral("CFBundlePackageType"), QStringLiteral("APPL")},
        {QStringLiteral("CFBundleShortVersionString"), hostString("CFBundleShortVersionString", "0.1.0")},
        {QStringLiteral("CFBundleVersion"), hostString("CFBundleVersion", "1")},
        {QStringLiteral("LSMinimumSystemVersion"), QStringLiteral("26.0")},
        {QStringLiteral("LSApplicationCategoryType"), QStringLiteral("public.app-category.developer-tools")},
        {QStringLiteral("NSHighResolutionCapable"), true},
        {QStringLiteral("NSPrincipalClass"), QStringLiteral("NSApplication")},
        {QStringLiteral("NSMicrophoneUsageDescription"),
         QStringLiteral("Kestro listens when you talk to Claude, so you can dictate and hold a spoken conversation.")},
        {QStringLiteral("NSSpeechRecognitionUsageDescription"),
         QStringLiteral("Kestro turns what you say into text for Claude. Recognition happens on this computer.")},
        {QStringLiteral("KestroFolder"), PathText::standardized(folder)},
        {QStringLiteral("KestroHost"), hostBundlePath()},
    };
}

QString iconSignature(const SpaceTheme& space, const QString& displayName) {
    QString signature = QStringLiteral("v3|") + describe(space.icon) + u'|' + ColorMath::hexString(space.accent()) + u'|';
    if (space.icon.kind() == SpaceIcon::Kind::monogram)
        signature += SpaceTheme::monogram(displayName);
    return signature;
}

Expected<bool> copyIfNewer(const QString& source, const QString& destination) {
    const QFileInfo from(source);
    if (!from.exists())
        return Expected<bool>::failure(QStringLiteral("Couldn’t read %1").arg(source));
    const QFileInfo to(destination);
    if (to.exists() && to.size() == from.size()) {
        // A missing date on the source counts as the distant future, on the
        // destination as the distant past.
        const QDateTime fromDate = from.lastModified();
        const QDateTime toDate = to.lastModified();
        if (fromDate.isValid() && toDate.isValid() && toDate >= fromDate)
            return false;
    }
    const QString temp = to.absolutePath() + QStringLiteral("/.") + to.fileName() + QStringLiteral(".new");
    QFile::remove(temp);
    if (!QFile::copy(source, temp))
        return Expected<bool>::failure(QStringLiteral("Couldn’t copy %1 to %2").arg(source, temp));
    // Renamed over the old file: a process running from it keeps its own copy.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(destination).constData()) != 0) {
        QFile::remove(temp);
        return Expected<bool>::failure(QStringLiteral("Couldn’t replace %1").arg(destination));
    }
    return true;
}

Status writeIcon(const SpaceTheme& space, const QString& displayName, const QString& path) {
    Renderings renderings(iconArt(space, displayName));
    return writeIconFile(renderings, path);
}

Status writeDefaultIcon(const QString& path) {
    SpaceTheme space;
    space.icon = SpaceIcon::mark();
    space.color = SpaceColor::harbour;
    space.appearance = SpaceAppearance::dark;
    space.intensity = 0.5;
    space.grain = 0.4;
    space.customColor = CustomColor::fromColor(KestroGlyph::color());
    return writeIcon(space, QString(), path);
}

Expected<QString> install(const QString& folderPath, bool whileRunning) {
    using Result = Expected<QString>;
    // Whether the user is new is decided before the first shared key is
    // written: the record below would otherwise mark a user who never saw
    // the application as an existing one.
    Shared::migrateIfNeeded();
    if (!Paths::ensureFolder(directory()))
        return Result::failure(QStringLiteral("Couldn’t create %1").arg(directory()));
    // A space app refreshing itself names its folder by the link it opens.
    const QString folder = recordedFolder(PathText::standardized(folderPath));
    const QString opened = openablePath(folder);
    const QMap<QString, QString> map = record();
    const QString identifier = bundleIdentifier(folder);
    const QString recorded = map.value(folder);

    if (!whileRunning && exists(recorded) && Bus::isRunning(identifier))
        return recorded;

    if (opened != folder) {
        if (const Status linked = linkFolder(folder, opened); !linked)
            return Result::failure(linked.error());
    }
    const SpaceTheme space = SpaceStore::load(opened);
    const QString displayName = space.displayName(opened);
    const QString bundle = chooseLocation(folder, map, displayName);
    if (!recorded.isEmpty() && recorded != bundle && exists(recorded)) {
        // chooseLocation never picks a path that holds something not ours.
        if (!QDir().rename(recorded, bundle))
            return Result::failure(QStringLiteral("Couldn’t move %1 to %2").arg(recorded, bundle));
    }
    if (recorded != bundle)
        storeBundle(folder, bundle);

    if (!QDir().mkpath(contents(bundle) + QStringLiteral("/MacOS")) || !QDir().mkpath(resourcesIn(bundle)))
        return Result::failure(QStringLiteral("Couldn’t create the folders of %1").arg(bundle));

    bool changed = false;
    if (const auto host = hostExecutable(); host && exists(*host)) {
        // The modules of parts first: the executable that loads them is
        // only replaced once they fit it.
        for (const char* name : kPartsModules) {
            const QString module = QLatin1String(name);
            const QString hostModule = QFileInfo(*host).absolutePath() + u'/' + module;
            if (!exists(hostModule))
                continue;
            const auto copied = copyIfNewer(hostModule, contents(bundle) + QStringLiteral("/MacOS/") + module);
            if (!copied)
                return Result::failure(copied.error());
            changed |= copied.value();
        }
        const auto copied = copyIfNewer(*host, executableIn(bundle));
        if (!copied)
            return Result::failure(copied.error());
        changed |= copied.value();
    }

    const auto hostInfo = PropertyList::readFile(contents(hostBundlePath()) + QStringLiteral("/Info.plist"));
    const QByteArray plist =
        PropertyList::serialize(infoPlist(folder, displayName, hostInfo ? hostInfo.value() : QVariantMap()));
    const auto plistWritten = writeIfDifferent(contents(bundle) + QStringLiteral("/Info.plist"), plist, 0644);
    if (!plistWritten)
        return Result::failure(plistWritten.error());
    changed |= plistWritten.value();

    const QString signature = iconSignature(space, displayName);
    const QString signatureFile = resourcesIn(bundle) + QStringLiteral("/icon.signature");
    const QString iconFile = resourcesIn(bundle) + QStringLiteral("/AppIcon.icns");
    const bool iconCurrent = RegularFile::holdsExactly(signatureFile, signature.toUtf8()) && QFileInfo::exists(iconFile)
        && themeIconsExist(identifier);
    if (!iconCurrent) {
        Renderings renderings(iconArt(space, displayName));
        if (const Status s = writeIconFile(renderings, iconFile); !s)
            return Result::failure(s.error());
        if (const Status s = writeThemeIcons(renderings, identifier); !s)
            return Result::failure(s.error());
        if (const Status s = AtomicFile::write(signatureFile, signature.toUtf8(), 0644); !s)
            return Result::failure(s.error());
        changed = true;
    }

    const QString applications = DesktopEntry::applicationsFolder();
    if (!QDir().mkpath(applications))
        return Result::failure(QStringLiteral("Couldn’t create %1").arg(applications));
    const auto entryWritten = writeIfDifferent(applications + u'/' + identifier + QStringLiteral(".desktop"),
                                               desktopEntry(bundle, identifier, displayName), 0644);
    if (!entryWritten)
        return Result::failure(entryWritten.error());
    changed |= entryWritten.value();

    if (changed) {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
        if (!tool.isEmpty())
            run(tool, {applications});
    }
    return bundle;
}

void installHostEntries() {
    const auto executable = hostExecutable();
    const QString applications = DesktopEntry::applicationsFolder();
    if (!executable || !QDir().mkpath(applications))
        return;
    const QString identifier = QStringLiteral(KESTRO_BUNDLE_ID);
    DesktopEntry::Entry host;
    host.name = QStringLiteral("Kestro");
    host.comment = QStringLiteral("Workspaces for Claude Code");
    host.icon = identifier;
    host.arguments = {*executable};
    host.fieldCodes = QStringLiteral("%u");
    host.startupWMClass = identifier;
    host.categories = QStringLiteral("Development;");
    host.mimeTypes = QStringLiteral("x-scheme-handler/kestro;");
    const QString hostFile = identifier + QStringLiteral(".desktop");
    const auto hostWritten = writeIfDifferent(applications + u'/' + hostFile, DesktopEntry::render(host), 0644);
    if (!hostWritten)
        qCWarning(lcSpaces) << "writing the desktop entry failed:" << hostWritten.error();
    bool changed = hostWritten.ok() && hostWritten.value();

    const QString widget = QFileInfo(*executable).absolutePath() + QStringLiteral("/kestro-widget");
    if (QFileInfo(widget).isExecutable()) {
        DesktopEntry::Entry entry;
        entry.name = QStringLiteral("Kestro Projects");
        entry.comment = QStringLiteral("Your active Kestro projects. Click one to open it.");
        entry.icon = identifier;
        entry.arguments = {widget};
        entry.startupWMClass = QLatin1String(AppGroup::widgetIdentifier);
        entry.categories = QStringLiteral("Development;");
        const auto written = writeIfDifferent(applications + u'/' + QLatin1String(AppGroup::widgetIdentifier)
                                                  + QStringLiteral(".desktop"),
                                              DesktopEntry::render(entry), 0644);
        changed |= written.ok() && written.value();
    }
    if (changed) {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
        if (!tool.isEmpty())
            run(tool, {applications});
    }

    // Another handler the user chose stays; only a missing one is set.
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (mime.isEmpty() || !hostWritten.ok())
        return;
    QProcess query;
    query.start(mime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/kestro")});
    if (!query.waitForFinished(kToolTimeoutMs)) {
        query.kill();
        query.waitForFinished(2000);
        return;
    }
    if (query.exitStatus() == QProcess::NormalExit && query.readAllStandardOutput().trimmed().isEmpty())
        run(mime, {QStringLiteral("default"), hostFile, QStringLiteral("x-scheme-handler/kestro")});
}

} // namespace kestro::SpaceApps
