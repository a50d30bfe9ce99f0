#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <optional>

namespace kestro {

class Defaults;

// The magnification of the window's four zoomable areas, shared by every
// instance through the shared suite ("zoom." + the area's name, a number;
// 0, less or absent reads as 1.0). Main thread only.
class Zoom : public QObject {
    Q_OBJECT
public:
    enum class Area { files, editor, browser, terminal };
    static constexpr std::array<Area, 4> kAreas = {Area::files, Area::editor, Area::browser, Area::terminal};
    // The ladder of factors.
    static constexpr std::array<double, 12> kSteps = {0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.35, 1.5, 1.75, 2.0, 2.5};

    static QString rawValue(Area area);
    static std::optional<Area> area(const QString& rawValue);

    // The instance over the shared suite, made on first use.
    static Zoom& shared();
    // An instance over another store (tests).
    explicit Zoom(Defaults& store, QObject* parent = nullptr);

    const std::map<Area, double>& levels() const { return m_levels; }
    // An area's factor; 1.0 when it has none.
    double level(Area area) const;

    // One step up or down the ladder; back to 1.0. A change that changes
    // nothing beeps instead.
    void zoomIn(Area area);
    void zoomOut(Area area);
    void reset(Area area);

    // Called instead of the system beep (tests).
    std::function<void()> beep;

Q_SIGNALS:
    void levelsChanged();
    // An area's factor changed ("KestroZoomDidChange").
    void didChange(kestro::Zoom::Area area);

private:
    void set(Area area, double factor);

    Defaults& m_store;
    std::map<Area, double> m_levels;
};

} // namespace kestro
