#include "kit/Zoom.h"

#include "platform/Defaults.h"
#include "platform/EnumNames.h"
#include "platform/Log.h"
#include "platform/SharedDefaults.h"

#include <QApplication>

namespace kestro {

namespace {

constexpr std::pair<Zoom::Area, const char*> kAreaRows[] = {
    {Zoom::Area::files, "files"},
    {Zoom::Area::editor, "editor"},
    {Zoom::Area::browser, "browser"},
    {Zoom::Area::terminal, "terminal"},
};
constexpr EnumNames kAreaNames(kAreaRows);

QString keyOf(Zoom::Area area) { return QStringLiteral("zoom.") + Zoom::rawValue(area); }

} // namespace

QString Zoom::rawValue(Area area) { return kAreaNames.name(area); }

std::optional<Zoom::Area> Zoom::area(const QString& raw) { return kAreaNames.value(raw); }

Zoom& Zoom::shared() {
    static Zoom* instance = new Zoom(Shared::defaults());
    return *instance;
}

Zoom::Zoom(Defaults& store, QObject* parent) : QObject(parent), m_store(store) {
    beep = [] { QApplication::beep(); };
    for (Area a : kAreas) {
        bool ok = false;
        const double stored = m_store.value(keyOf(a)).toDouble(&ok);
        m_levels[a] = ok && stored > 0 ? stored : 1.0;
    }
}

double Zoom::level(Area area) const {
    const auto it = m_levels.find(area);
    return it == m_levels.end() ? 1.0 : it->second;
}

void Zoom::zoomIn(Area area) {
    const double current = level(area);
    double next = current;
    for (double step : kSteps) {
        if (step > current + 0.001) {
            next = step;
            break;
        }
    }
    set(area, next);
}

void Zoom::zoomOut(Area area) {
    const double current = level(area);
    double next = current;
    for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it) {
        if (*it < current - 0.001) {
            next = *it;
            break;
        }
    }
    set(area, next);
}

void Zoom::reset(Area area) { set(area, 1.0); }

void Zoom::set(Area area, double factor) {
    if (factor == level(area)) {
        if (beep)
            beep();
        return;
    }
    m_levels[area] = factor;
    Q_EMIT levelsChanged();
    warnIfFailed(lcApp, m_store.setValue(keyOf(area), factor), "store the zoom level");
    Q_EMIT didChange(area);
}

} // namespace kestro
