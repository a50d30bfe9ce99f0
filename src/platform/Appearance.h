#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace kestro {

// Light or dark, and Reduce Motion, as the desktop asks for them.
//
// The desktop settings portal answers first (org.freedesktop.appearance
// color-scheme; org.gnome.desktop.interface enable-animations) and is
// followed when it changes; without a portal the application palette
// decides light or dark and motion is not reduced. KESTRO_REDUCE_MOTION=1
// always reduces motion.
//
// A window may carry an appearance of its own (a space that is always dark,
// say): see WindowAppearance in the kit.
//
// Main thread only.
class Appearance : public QObject {
    Q_OBJECT
public:
    static Appearance& shared();

    // The desktop's preference: the portal's scheme when it states one,
    // otherwise a dark application palette.
    bool systemIsDark() const;
    // Whether animations should be left out, read at the moment of the change.
    bool reduceMotion() const;

    // What the portal said; none for a value it does not have. Also how
    // tests stand in for a desktop.
    void setPortalValues(std::optional<bool> prefersDark, std::optional<bool> animationsEnabled);

    // Tells views that a window's own appearance changed.
    void windowAppearanceChanged() { Q_EMIT changed(); }

Q_SIGNALS:
    // The desktop's appearance or a window's own changed: views re-resolve
    // their colours.
    void changed();
    void reduceMotionChanged();

protected:
    // Filters the whole application: the application's palette change
    // reaches no narrower filter (and its signal is deprecated).
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void onPortalSetting(const QString& group, const QString& key, const QDBusVariant& value);

private:
    Appearance();
    void readPortal();
    void portalSettingChanged(const QString& group, const QString& key, const QVariant& value);

    std::optional<bool> m_portalDark;
    std::optional<bool> m_animationsEnabled;
};

} // namespace kestro
