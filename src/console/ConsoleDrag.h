#pragma once

#include "console/ConsoleServices.h"
#include "console/TerminalPanel.h"

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class TerminalGroup;

// The side of a drop area a dragged thing would land on.
enum class DropEdge { leading, trailing };

// What a drop area is told about a drag under the pointer: the types the
// drag offers and the pointer's place in the area's own coordinates.
struct DropInfo {
    QStringList types;
    QPointF location;

    bool offers(const QString& type) const { return types.contains(type); }
};

// The answer of a drop area while a drag moves over it.
enum class DropProposal { move, forbidden };

// The console's drag-and-drop state, one per process: what is being dragged
// (a pane or a tab) and where a drop would land. Drag sources start a drag
// here; drop areas resolve the dragged thing from here, never from the
// drag's payload. Main thread only.
class ConsoleDrag : public QObject {
    Q_OBJECT
public:
    struct Item {
        enum class Kind { pane, group };
        Kind kind = Kind::pane;
        QUuid id;

        static Item pane(const QUuid& id) { return {Kind::pane, id}; }
        static Item group(const QUuid& id) { return {Kind::group, id}; }
        bool operator==(const Item&) const = default;
    };

    struct Target {
        enum class Kind { pane, chip, newTab };
        Kind kind = Kind::newTab;
        QUuid id;
        // Present for a pane, and for a chip only while a tab is dragged.
        std::optional<DropEdge> edge;

        static Target pane(const QUuid& id, DropEdge edge) { return {Kind::pane, id, edge}; }
        static Target chip(const QUuid& id, std::optional<DropEdge> edge = std::nullopt) {
            return {Kind::chip, id, edge};
        }
        static Target newTab() { return {}; }
        bool operator==(const Target&) const = default;
    };

    // The one data entry a drag carries: its type and the dragged id.
    struct Payload {
        QString type;
        QByteArray bytes;
    };

    static const QString paneType;
    static const QString groupType;
    // Every console drop area accepts exactly these.
    static QStringList types();

    // How long a pane must hover over a tab's chip before that tab shows.
    static constexpr std::chrono::milliseconds springDelay{650};
    // The end watch's interval and the released ticks that end a drag.
    static constexpr std::chrono::milliseconds watchInterval{50};
    static constexpr int releasedTicksToEnd = 6;

    // What the drag state takes from outside: clock, mouse and motion.
    struct Environment {
        // Calls `tick` every `interval` until the handle is released.
        std::function<std::shared_ptr<void>(std::chrono::milliseconds interval, std::function<void()> tick)> repeat;
        // Calls `work` once, `delay` from now.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> work)> after;
        // Whether the primary (left) mouse button is down now.
        std::function<bool()> primaryButtonDown;
        // Opens a labelled motion that keeps terminal grids still, and ends it.
        std::function<int(const QString& label)> beginMotion;
        std::function<void(int token)> endMotion;
    };

    // A drag state on Qt's timers and mouse state, with no motion register.
    static Environment defaultEnvironment();
    // The process's drag state, made on first use and never released.
    static ConsoleDrag& shared();

    explicit ConsoleDrag(Environment environment = defaultEnvironment(), QObject* parent = nullptr);
    ~ConsoleDrag() override;

    // Replaces every part of the environment that `environment` sets.
    void setEnvironment(const Environment& environment);

    const std::optional<Item>& item() const { return m_item; }
    const std::optional<Target>& target() const { return m_target; }
    bool isWatching() const { return m_watch != nullptr; }
    bool isHolding() const { return m_holdToken.has_value(); }

    // Starts a drag of `item`, first clearing whatever an earlier drag left;
    // answers the payload the drag source hands to the platform.
    Payload provider(const Item& item);
    // Ends the drag state; nothing when no drag is under way.
    void finish();
    // Moves the drop highlight.
    void pointAt(const std::optional<Target>& target);

    // The dragged pane or tab for a drop into `panel`; none unless the drop
    // offers the matching type and the dragged thing is in the panel.
    TerminalPanel::PanePtr draggedPane(const TerminalPanel& panel, const DropInfo& info) const;
    TerminalPanel::GroupPtr draggedGroup(const TerminalPanel& panel, const DropInfo& info) const;

    // Shows the chip's tab after springDelay while a pane still hovers over
    // that chip.
    void armSpringLoad(TerminalPanel& panel, const QUuid& groupID);

    // The side of an area `width` wide that `x` lies on; the middle counts
    // as trailing.
    static DropEdge edgeAt(double x, double width);

Q_SIGNALS:
    void itemChanged();
    void targetChanged();

private:
    void watchForEnd();
    void tick();
    void springLoad(TerminalPanel& panel, const QUuid& groupID);

    Environment m_environment;
    std::optional<Item> m_item;
    std::optional<Target> m_target;
    std::optional<int> m_holdToken;
    std::shared_ptr<void> m_watch;
    int m_releasedTicks = 0;
};

} // namespace kestro
