#include "platform/Appearance.h"

#include "platform/Log.h"

#include <QGuiApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPalette>

namespace kestro {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
constexpr int kPortalTimeoutMs = 2000;

// The portal wraps values in one or two variants, depending on its age.
QVariant unwrap(QVariant value) {
    for (int i = 0; i < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<bool> schemeIsDark(const QVariant& value) {
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok || scheme == 0)
        return std::nullopt;
    return scheme == 1;
}

} // namespace

Appearance& Appearance::shared() {
    static Appearance* instance = new Appearance;
    return *instance;
}

Appearance::Appearance() {
    if (qApp)
        qApp->installEventFilter(this);
    readPortal();
}

bool Appearance::systemIsDark() const {
    if (m_portalDark)
        return *m_portalDark;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5;
}

bool Appearance::reduceMotion() const {
    if (qEnvironmentVariable("KESTRO_REDUCE_MOTION") == QLatin1String("1"))
        return true;
    return m_animationsEnabled.has_value() && !*m_animationsEnabled;
}

void Appearance::setPortalValues(std::optional<bool> prefersDark, std::optional<bool> animationsEnabled) {
    const bool wasDark = systemIsDark();
    const bool wasReduced = reduceMotion();
    m_portalDark = prefersDark;
    m_animationsEnabled = animationsEnabled;
    if (systemIsDark() != wasDark)
        Q_EMIT changed();
    if (reduceMotion() != wasReduced)
        Q_EMIT reduceMotionChanged();
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_portalDark)
        Q_EMIT changed();
    return QObject::eventFilter(watched, event);
}

void Appearance::readPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onPortalSetting(QString, QString, QDBusVariant)));
    auto read = [this, &bus](const QString& group, const QString& key) {
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("Read"));
        call << group << key;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kPortalTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
            watcher->deleteLater();
            QDBusPendingReply<QVariant> reply = *watcher;
            if (reply.isError())
                return;
            portalSettingChanged(group, key, reply.value());
        });
    };
    read(kAppearanceGroup, QStringLiteral("color-scheme"));
    read(kInterfaceGroup, QStringLiteral("enable-animations"));
}

void Appearance::onPortalSetting(const QString& group, const QString& key, const QDBusVariant& value) {
    portalSettingChanged(group, key, value.variant());
}

void Appearance::portalSettingChanged(const QString& group, const QString& key, const QVariant& value) {
    const QVariant v = unwrap(value);
    if (group == kAppearanceGroup && key == QLatin1String("color-scheme"))
        setPortalValues(schemeIsDark(v), m_animationsEnabled);
    else if (group == kInterfaceGroup && key == QLatin1String("enable-animations") && v.canConvert<bool>())
        setPortalValues(m_portalDark, v.toBool());
}

} // namespace kestro
