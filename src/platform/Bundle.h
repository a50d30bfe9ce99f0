#pragma once

#include "platform/Expected.h"

#include <QString>
#include <QVariantMap>

namespace kestro {

// The modules of parts the executable loads on first use, beside it in
// Contents/MacOS: the web engine's (browser/WebParts.h), the desktop's
// media (platform/MediaParts.h) and the network's (platform/NetworkParts.h).
// A space app has copies of its own.
inline constexpr char kWebPartsModule[] = "kestro-web.so";
inline constexpr char kMediaPartsModule[] = "kestro-media.so";
inline constexpr char kNetworkPartsModule[] = "kestro-network.so";
inline constexpr const char* kPartsModules[] = {kWebPartsModule, kMediaPartsModule, kNetworkPartsModule};

// An application bundle: a folder "<Name>.app" holding Contents/Info.plist,
// Contents/MacOS/<executable> and Contents/Resources. The running program's
// own bundle is found from /proc/self/exe.
class Bundle {
public:
    // The bundle whose Contents/MacOS folder holds `executablePath`; fails
    // when the executable does not sit in a bundle or its Info.plist cannot
    // be read.
    static Expected<Bundle> containing(const QString& executablePath);
    // The bundle at `bundlePath` (the .app folder).
    static Expected<Bundle> at(const QString& bundlePath);
    // The running program's bundle, read once and kept; when the program does
    // not run from a bundle (test programs, a bare build) it is empty: no
    // path, no identifier, an empty Info.plist.
    static const Bundle& main();
    static QString runningExecutable();

    Bundle() = default;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString infoPlistPath() const;
    QString executablePath() const;
    QString resourcesPath() const;

    const QVariantMap& info() const { return m_info; }
    QVariant value(const QString& key) const { return m_info.value(key); }
    QString identifier() const;
    QString shortVersion() const;
    QString buildVersion() const;

private:
    QString m_path;
    QVariantMap m_info;
};

} // namespace kestro
