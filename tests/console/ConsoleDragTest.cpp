#include "ConsoleLayout.h"

#include "console/ConsoleDrag.h"
#include "console/ConsoleDropDelegates.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace kestro::test {
namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;
using Target = ConsoleDrag::Target;
using Item = ConsoleDrag::Item;

// A clock that moves only when told, a left button set by hand and a motion
// register that records what is open.
struct FakeDragWorld {
    struct Repeating {
        ms interval;
        ms next;
        std::function<void()> tick;
        std::weak_ptr<int> alive;
    };
    struct Once {
        ms at;
        std::function<void()> work;
    };

    ms now{0};
    std::vector<Repeating> repeating;
    std::vector<Once> once;
    bool buttonDown = true;
    int nextToken = 1;
    QList<int> openMotions;
    QStringList motionLabels;

    ConsoleDrag::Environment environment() {
        ConsoleDrag::Environment e;
        e.repeat = [this](ms interval, std::function<void()> tick) -> std::shared_ptr<void> {
            auto handle = std::make_shared<int>(0);
            repeating.push_back({interval, now + interval, std::move(tick), handle});
            return handle;
        };
        e.after = [this](ms delay, std::function<void()> work) { once.push_back({now + delay, std::move(work)}); };
        e.primaryButtonDown = [this] { return buttonDown; };
        e.beginMotion = [this](const QString& label) {
            motionLabels.append(label);
            openMotions.append(nextToken);
            return nextToken++;
        };
        e.endMotion = [this](int token) { openMotions.removeOne(token); };
        return e;
    }

    int runningTimers() const {
        return static_cast<int>(std::count_if(repeating.begin(), repeating.end(),
                                              [](const Repeating& r) { return !r.alive.expired(); }));
    }

    // Moves the clock on, running whatever falls due, in time order.
    void advance(ms by) {
        const ms end = now + by;
        for (;;) {
            std::optional<ms> due;
            for (const auto& r : repeating)
                if (!r.alive.expired() && r.next <= end && (!due || r.next < *due))
                    due = r.next;
            for (const auto& o : once)
                if (o.at <= end && (!due || o.at < *due))
                    due = o.at;
            if (!due)
                break;
            now = *due;
            for (auto it = once.begin(); it != once.end(); ++it) {
                if (it->at == now) {
                    auto work = std::move(it->work);
                    once.erase(it);
                    work();
                    break;
                }
            }
            for (std::size_t i = 0; i < repeating.size(); ++i) {
                if (!repeating[i].alive.expired() && repeating[i].next == now) {
                    repeating[i].next += repeating[i].interval;
                    auto tick = repeating[i].tick;
                    tick();
                }
            }
        }
        now = end;
    }
    void ticks(int n) { advance(ConsoleDrag::watchInterval * n); }
};

struct ConsoleDragTest : ConsoleTest {
    FakeDragWorld clock;
    ConsoleDrag drag{clock.environment()};

    static DropInfo offering(const QStringList& types, double x = 10) { return {types, QPointF(x, 5)}; }
};

// MARK: - The rule table

struct DropCase {
    const char* what;
    const char* before;
    const char* dragged; // "pane a" or "tab a" (the tab holding pane a)
    const char* area;    // "pane b", "chip b" (the chip of b's tab) or "header"
    double x;            // pointer x as a fraction of the area's width
    const char* after;   // the console after the drop; null when refused
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.what; }

struct DropRules : ConsoleDragTest, ::testing::WithParamInterface<DropCase> {};

TEST_P(DropRules, ValidateHighlightAndPerform) {
    const DropCase& c = GetParam();
    build(panel, QString::fromUtf8(c.before));
    const QStringList dragged = QString::fromUtf8(c.dragged).split(u' ');
    const QStringList area = QString::fromUtf8(c.area).split(u' ');
    const bool isTab = dragged[0] == u"tab";
    const QUuid draggedID = isTab ? tabOf(panel, dragged[1])->id() : named(panel, dragged[1])->id();
    drag.provider(isTab ? Item::group(draggedID) : Item::pane(draggedID));
    const QString before = picture(panel);

    constexpr double paneWidth = 300, chipWidth = 80;
    std::optional<Target> expected;
    bool valid = false, performed = false;
    std::optional<Target> shown;
    DropProposal proposal{};
    const auto run = [&](auto delegate, double width) {
        const DropInfo info = offering(ConsoleDrag::types(), c.x * width);
        valid = delegate.validate(info);
        delegate.entered(info);
        proposal = delegate.updated(info);
        shown = drag.target();
        performed = delegate.perform(info);
    };
    if (area[0] == u"pane") {
        const auto pane = named(panel, area[1]);
        expected = Target::pane(pane->id(), c.x < 0.5 ? DropEdge::leading : DropEdge::trailing);
        run(PaneDropDelegate{drag, pane, panel.group(*pane), panel, paneWidth}, paneWidth);
    } else if (area[0] == u"chip") {
        const auto group = tabOf(panel, area[1]);
        expected = Target::chip(group->id(), isTab ? std::optional(c.x < 0.5 ? DropEdge::leading : DropEdge::trailing)
                                                   : std::nullopt);
        run(ChipDropDelegate{drag, group, panel, panel.indexOf(*group), chipWidth}, chipWidth);
    } else {
        expected = Target::newTab();
        run(HeaderDropDelegate{drag, panel}, 500);
    }

    const bool shouldAccept = c.after != nullptr;
    EXPECT_EQ(valid, shouldAccept);
    EXPECT_EQ(performed, shouldAccept);
    EXPECT_EQ(proposal, shouldAccept ? DropProposal::move : DropProposal::forbidden);
    EXPECT_EQ(shown, shouldAccept ? expected : std::nullopt);
    EXPECT_EQ(picture(panel), shouldAccept ? QString::fromUtf8(c.after) : before);
    // Accepted or refused, the drop ends the drag.
    EXPECT_FALSE(drag.item());
    EXPECT_FALSE(drag.target());
    EXPECT_FALSE(drag.isWatching());
    EXPECT_TRUE(clock.openMotions.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Pane, DropRules,
    ::testing::Values(
        DropCase{"a pane on itself", "a b", "pane a", "pane a", 0.2, nullptr},
        DropCase{"a tab on one of its own panes", "a b | x", "tab a", "pane b", 0.8, nullptr},
        DropCase{"leading half of the next pane only focuses", "a b c", "pane a", "pane b", 0.2, "[*a b c]"},
        DropCase{"trailing half of the next pane", "a b c", "pane a", "pane b", 0.7, "[b *a c]"},
        DropCase{"the exact middle is trailing", "a b c", "pane a", "pane b", 0.5, "[b *a c]"},
        DropCase{"before a pane of another tab", "a b | x", "pane a", "pane x", 0.2, "*b | [*a x]"},
        DropCase{"a tab merged at a pane keeps its focus", "a b | x y", "tab a", "pane y", 0.2, "[x a *b y]"},
        DropCase{"a tab merged after the last pane", "a | x y", "tab a", "pane y", 0.9, "[x y *a]"}));

INSTANTIATE_TEST_SUITE_P(
    Chip, DropRules,
    ::testing::Values(
        DropCase{"a pane on its own tab's chip", "a b | x", "pane a", "chip b", 0.5, nullptr},
        DropCase{"a pane joins another tab at its end", "a b | x y", "pane a", "chip x", 0.1, "*b | [x y *a]"},
        DropCase{"the only pane of a tab leaves no tab", "a | x y", "pane a", "chip x", 0.9, "[x y *a]"},
        DropCase{"a tab on its own chip", "a | x", "tab a", "chip a", 0.9, nullptr},
        DropCase{"a tab after the chip at index 2", "a | b | c | d", "tab a", "chip c", 0.7, "*b | *c | *a | [*d]"},
        DropCase{"a tab before the chip at index 2", "a | b | c | d", "tab a", "chip c", 0.2, "*b | *a | *c | [*d]"},
        DropCase{"a tab before the first chip", "a | b | c", "tab c", "chip a", 0.1, "[*c] | *a | *b"}));

INSTANTIATE_TEST_SUITE_P(
    Header, DropRules,
    ::testing::Values(
        DropCase{"the only pane of the last tab", "a | x", "pane x", "header", 0, nullptr},
        DropCase{"the only pane of another tab moves its tab", "a | x", "pane a", "header", 0, "[*x] | *a"},
        DropCase{"a pane of a split tab becomes a new last tab", "a b | x", "pane a", "header", 0,
                 "*b | *x | [*a]"},
        DropCase{"a pane of a split last tab", "x | a b", "pane b", "header", 0, "*x | *a | [*b]"},
        DropCase{"the last tab", "a | x", "tab x", "header", 0, nullptr},
        DropCase{"another tab moves to the end", "a | b | x", "tab a", "header", 0, "*b | [*x] | *a"}));

TEST_F(ConsoleDragTest, NothingDropsWithoutTheMatchingTypeOrADrag) {
    build(panel, QStringLiteral("a b | x"));
    const auto a = named(panel, QStringLiteral("a"));
    const auto x = named(panel, QStringLiteral("x"));
    HeaderDropDelegate header{drag, panel};
    PaneDropDelegate onX{drag, x, panel.group(*x), panel, 300};
    const DropInfo both = offering(ConsoleDrag::types());

    EXPECT_FALSE(header.validate(both)) << "no drag under way";
    drag.provider(Item::pane(a->id()));
    EXPECT_TRUE(header.validate(both));
    EXPECT_FALSE(header.validate(offering({ConsoleDrag::groupType}))) << "a pane drag offering a tab's type";
    EXPECT_FALSE(header.validate(offering({QStringLiteral("text/uri-list")})));
    // A pane that has left the console no longer resolves.
    panel.remove(a);
    EXPECT_FALSE(onX.validate(both));
    EXPECT_FALSE(onX.perform(both));
    EXPECT_FALSE(drag.item());
}

TEST_F(ConsoleDragTest, LeavingClearsOnlyTheAreasOwnHighlight) {
    build(panel, QStringLiteral("a b | x"));
    const auto a = named(panel, QStringLiteral("a"));
    const auto b = named(panel, QStringLiteral("b"));
    const auto x = named(panel, QStringLiteral("x"));
    drag.provider(Item::pane(a->id()));
    PaneDropDelegate onB{drag, b, panel.group(*b), panel, 300};
    ChipDropDelegate chipX{drag, panel.group(*x), panel, 1, 80};
    HeaderDropDelegate header{drag, panel};
    const DropInfo info = offering(ConsoleDrag::types());

    onB.updated(info);
    chipX.updated(info); // the pointer reached the chip before the pane heard it left
    onB.exited(info);
    header.exited(info);
    EXPECT_EQ(drag.target(), Target::chip(panel.group(*x)->id()));
    chipX.exited(info);
    EXPECT_FALSE(drag.target());
    EXPECT_TRUE(drag.item()) << "leaving an area does not end the drag";
    // A drop that turned invalid during the drag forbids, keeping the target.
    header.updated(info);
    PaneDropDelegate onA{drag, a, panel.group(*a), panel, 300};
    EXPECT_EQ(onA.updated(info), DropProposal::forbidden);
    EXPECT_EQ(drag.target(), Target::newTab());
}

// MARK: - Start, payload and the end watch

TEST_F(ConsoleDragTest, PayloadIsTheUpperCaseIdUnderTheItemsType) {
    const QUuid id = QUuid::createUuid();
    const auto pane = drag.provider(Item::pane(id));
    EXPECT_EQ(pane.type, QStringLiteral("com.quillmoor.kestro.console-pane"));
    EXPECT_EQ(pane.bytes.size(), 36);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(QString::fromUtf8(pane.bytes))
                    .hasMatch());
    EXPECT_EQ(QUuid::fromString(QString::fromUtf8(pane.bytes)), id);
    const auto group = drag.provider(Item::group(id));
    EXPECT_EQ(group.type, QStringLiteral("com.quillmoor.kestro.console-group"));
    EXPECT_EQ(clock.motionLabels, (QStringList{QStringLiteral("drag pane"), QStringLiteral("drag tab")}));
}

TEST_F(ConsoleDragTest, SixReleasedTicksEndADragAndAPressRestartsTheCount) {
    build(panel, QStringLiteral("a"));
    drag.provider(Item::pane(named(panel, QStringLiteral("a"))->id()));
    drag.pointAt(Target::newTab());
    EXPECT_TRUE(drag.isWatching());
    EXPECT_TRUE(drag.isHolding());

    clock.buttonDown = true;
    clock.ticks(40); // held for two seconds
    clock.buttonDown = false;
    clock.ticks(5);
    ASSERT_TRUE(drag.item());
    clock.buttonDown = true; // pressed again within the grace
    clock.ticks(1);
    clock.buttonDown = false;
    clock.ticks(5);
    ASSERT_TRUE(drag.item()) << "the press restarted the count";
    EXPECT_TRUE(drag.target());
    clock.ticks(1);
    EXPECT_FALSE(drag.item());
    EXPECT_FALSE(drag.target());
    EXPECT_FALSE(drag.isWatching());
    EXPECT_EQ(clock.runningTimers(), 0);
    EXPECT_TRUE(clock.openMotions.isEmpty());
    drag.finish(); // nothing under way: no change
    EXPECT_TRUE(clock.openMotions.isEmpty());
}

TEST_F(ConsoleDragTest, ASecondDragFirstClearsTheFirst) {
    build(panel, QStringLiteral("a | x"));
    drag.provider(Item::pane(named(panel, QStringLiteral("a"))->id()));
    drag.pointAt(Target::newTab());
    const QUuid tab = tabOf(panel, QStringLiteral("x"))->id();
    drag.provider(Item::group(tab));
    EXPECT_EQ(drag.item(), Item::group(tab));
    EXPECT_FALSE(drag.target());
    EXPECT_EQ(clock.runningTimers(), 1);
    EXPECT_EQ(clock.openMotions, QList<int>{2}) << "only the new drag's motion is in flight";
    clock.buttonDown = false;
    clock.ticks(6);
    EXPECT_FALSE(drag.item());
    EXPECT_TRUE(clock.openMotions.isEmpty());
}

TEST_F(ConsoleDragTest, OnlyANewTargetIsAnnounced) {
    drag.provider(Item::pane(QUuid::createUuid()));
    QSignalSpy changes(&drag, &ConsoleDrag::targetChanged);
    drag.pointAt(Target::newTab());
    drag.pointAt(Target::newTab()); // the same target changes nothing
    EXPECT_EQ(changes.count(), 1);
    drag.pointAt(std::nullopt);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(drag.target());
}

// MARK: - The spring-loaded tab switch

TEST_F(ConsoleDragTest, HoveringAPaneOverAChipShowsThatTabAfterTheDelay) {
    build(panel, QStringLiteral("x y | a b"));
    const auto a = named(panel, QStringLiteral("a"));
    const auto y = named(panel, QStringLiteral("y"));
    const auto tabX = tabOf(panel, QStringLiteral("x"));
    ChipDropDelegate chip{drag, tabX, panel, 0, 80};
    const DropInfo info = offering(ConsoleDrag::types());

    drag.provider(Item::pane(a->id()));
    chip.entered(info);
    chip.updated(info);
    clock.advance(649ms);
    EXPECT_EQ(picture(panel), QStringLiteral("x *y | [a *b]"));
    clock.advance(1ms);
    EXPECT_EQ(picture(panel), QStringLiteral("[x *y] | a *b"));
    EXPECT_TRUE(y->terminal()->focusIntent().isPending());
    EXPECT_TRUE(drag.item()) << "the switch does not end the drag";
}

TEST_F(ConsoleDragTest, TheSwitchWaitsForThePaneToStayOnTheChip) {
    build(panel, QStringLiteral("x | a b"));
    const auto a = named(panel, QStringLiteral("a"));
    const auto tabX = tabOf(panel, QStringLiteral("x"));
    ChipDropDelegate chip{drag, tabX, panel, 0, 80};
    const DropInfo info = offering(ConsoleDrag::types());
    const QString start = picture(panel);

    // Left before the delay.
    drag.provider(Item::pane(a->id()));
    chip.entered(info);
    chip.updated(info);
    clock.advance(300ms);
    chip.exited(info);
    clock.advance(1s);
    EXPECT_EQ(picture(panel), start);

    // Dropped (the drag ended) before the delay.
    drag.provider(Item::pane(a->id()));
    chip.entered(info);
    chip.updated(info);
    clock.buttonDown = false;
    clock.advance(1s);
    EXPECT_FALSE(drag.item());
    EXPECT_EQ(picture(panel), start);

    // A tab over the chip arms nothing.
    clock.buttonDown = true;
    drag.provider(Item::group(tabOf(panel, QStringLiteral("a"))->id()));
    chip.entered(info);
    chip.updated(info);
    EXPECT_TRUE(clock.once.empty());
    clock.advance(1s);
    EXPECT_EQ(picture(panel), start);

    // A pane already in the chip's tab arms nothing either.
    drag.provider(Item::pane(named(panel, QStringLiteral("x"))->id()));
    chip.entered(info);
    EXPECT_TRUE(clock.once.empty());
}

} // namespace
} // namespace kestro::test
