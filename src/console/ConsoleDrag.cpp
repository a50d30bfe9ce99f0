#include "console/ConsoleDrag.h"

#include "console/ConsolePane.h"
#include "console/TerminalGroup.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

namespace kestro {

const QString ConsoleDrag::paneType = QStringLiteral("com.quillmoor.kestro.console-pane");
const QString ConsoleDrag::groupType = QStringLiteral("com.quillmoor.kestro.console-group");

QStringList ConsoleDrag::types() { return {paneType, groupType}; }

ConsoleDrag::Environment ConsoleDrag::defaultEnvironment() {
    Environment e;
    e.repeat = [](std::chrono::milliseconds interval, std::function<void()> tick) -> std::shared_ptr<void> {
        // Stopped at once and deleted later: the last tick may be what
        // releases the handle.
        std::shared_ptr<QTimer> timer(new QTimer, [](QTimer* t) {
            t->stop();
            t->deleteLater();
        });
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(interval);
        QObject::connect(timer.get(), &QTimer::timeout, std::move(tick));
        timer->start();
        return timer;
    };
    e.after = [](std::chrono::milliseconds delay, std::function<void()> work) {
        QTimer::singleShot(delay, Qt::PreciseTimer, qApp, std::move(work));
    };
    e.primaryButtonDown = [] { return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0; };
    e.beginMotion = [](const QString&) { return 0; };
    e.endMotion = [](int) {};
    return e;
}

ConsoleDrag& ConsoleDrag::shared() {
    static ConsoleDrag* const drag = new ConsoleDrag;
    return *drag;
}

ConsoleDrag::ConsoleDrag(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {}

ConsoleDrag::~ConsoleDrag() { finish(); }

void ConsoleDrag::setEnvironment(const Environment& environment) {
    const auto take = [](auto& mine, const auto& given) {
        if (given)
            mine = given;
    };
    take(m_environment.repeat, environment.repeat);
    take(m_environment.after, environment.after);
    take(m_environment.primaryButtonDown, environment.primaryButtonDown);
    take(m_environment.beginMotion, environment.beginMotion);
    take(m_environment.endMotion, environment.endMotion);
}

ConsoleDrag::Payload ConsoleDrag::provider(const Item& item) {
    finish();
    m_item = item;
    m_target.reset();
    Q_EMIT itemChanged();
    m_holdToken = m_environment.beginMotion(item.kind == Item::Kind::group ? QStringLiteral("drag tab")
                                                                           : QStringLiteral("drag pane"));
    watchForEnd();
    return {item.kind == Item::Kind::group ? groupType : paneType,
            item.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()};
}

void ConsoleDrag::finish() {
    m_watch.reset();
    const bool hadItem = m_item.has_value();
    const bool hadTarget = m_target.has_value();
    m_item.reset();
    m_target.reset();
    if (m_holdToken) {
        const int token = *m_holdToken;
        m_holdToken.reset();
        m_environment.endMotion(token);
    }
    if (hadItem)
        Q_EMIT itemChanged();
    if (hadTarget)
        Q_EMIT targetChanged();
}


void ConsoleDrag::pointAt(const std::optional<Target>& target) {
    if (target == m_target)
        return;
    m_target = target;
    Q_EMIT targetChanged();
}

void ConsoleDrag::watchForEnd() {
    m_releasedTicks = 0;
    m_watch = m_environment.repeat(watchInterval, [this] { tick(); });
}

void ConsoleDrag::tick() {
    if (m_environment.primaryButtonDown()) {
        m_releasedTicks = 0;
        return;
    }
    if (++m_releasedTicks >= releasedTicksToEnd)
        finish();
}

TerminalPanel::PanePtr ConsoleDrag::draggedPane(const TerminalPanel& panel, const DropInfo& info) const {
    if (!info.offers(paneType) || !m_item || m_item->kind != Item::Kind::pane)
        return nullptr;
    return panel.pane(m_item->id);
}

TerminalPanel::GroupPtr ConsoleDrag::draggedGroup(const TerminalPanel& panel, const DropInfo& info) const {
    if (!info.offers(groupType) || !m_item || m_item->kind != Item::Kind::group)
        return nullptr;
    for (const auto& group : panel.groups())
        if (group->id() == m_item->id)
            return group;
    return nullptr;
}

DropEdge ConsoleDrag::edgeAt(double x, double width) { return x < width * 0.5 ? DropEdge::leading : DropEdge::trailing; }

void ConsoleDrag::armSpringLoad(TerminalPanel& panel, const QUuid& groupID) {
    // Every entry arms its own wait; each decides by the target alone.
    m_environment.after(springDelay, [self = QPointer<ConsoleDrag>(this), panel = QPointer<TerminalPanel>(&panel),
                                      groupID] {
        if (self && panel)
            self->springLoad(*panel, groupID);
    });
}

void ConsoleDrag::springLoad(TerminalPanel& panel, const QUuid& groupID) {
    if (m_target != Target::chip(groupID))
        return;
    TerminalPanel::GroupPtr group;
    for (const auto& g : panel.groups()) {
        if (g->id() == groupID) {
            group = g;
            break;
        }
    }
    if (!group)
        return;
    panel.setActiveGroupID(groupID);
    const auto pane = group->focusedPane();
    if (pane && panel.markFocused(*pane))
        panel.focus(pane);
}

} // namespace kestro
