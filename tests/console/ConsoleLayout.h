#pragma once

#include "ConsoleFakes.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace kestro::test {

// Builds a console of shell panes from a picture like "a b c | x y": tabs
// split by "|", each pane named by its word. The last tab is active, each
// tab's focus on its last pane.
inline void build(TerminalPanel& panel, const QString& picture) {
    for (const QString& tab : picture.split(u'|', Qt::SkipEmptyParts)) {
        const QStringList names = tab.split(u' ', Qt::SkipEmptyParts);
        panel.addGroup(PaneKind::shell);
        panel.activeGroup()->panes().first()->setName(names.first());
        for (qsizetype i = 1; i < names.size(); ++i) {
            panel.addPane(PaneKind::shell);
            panel.activeGroup()->focusedPane()->setName(names[i]);
        }
    }
}

// The console as a picture: tabs split by " | ", the active one in
// brackets, each tab's focused pane marked with "*".
inline QString picture(const TerminalPanel& panel) {
    QStringList tabs;
    for (const auto& group : panel.groups()) {
        QStringList panes;
        for (const auto& pane : group->panes())
            panes.append((group->focusedPaneID() == pane->id() ? QStringLiteral("*") : QString()) + pane->nameText());
        QString text = panes.join(u' ');
        if (panel.activeGroupID() == group->id())
            text = u'[' + text + u']';
        tabs.append(text);
    }
    return tabs.join(QStringLiteral(" | "));
}

// The pane named `name`.
inline TerminalPanel::PanePtr named(const TerminalPanel& panel, const QString& name) {
    for (const auto& group : panel.groups()) {
        for (const auto& pane : group->panes()) {
            if (pane->nameText() == name)
                return pane;
        }
    }
    return nullptr;
}

// The tab holding the pane named `name`.
inline TerminalPanel::GroupPtr tabOf(const TerminalPanel& panel, const QString& name) {
    const auto pane = named(panel, name);
    return pane ? panel.group(*pane) : nullptr;
}

inline const QString kProject = QStringLiteral("/home/me/project");

// A console of fake sessions in kProject.
struct ConsoleTest : ::testing::Test {
    FakeWorld world;
    TerminalPanel panel{kProject, std::nullopt, world.services()};

    // Lets deferred work (focus requests, resumed swaps) run.
    static void settle() { QCoreApplication::processEvents(); }
};

// One step of a table of console changes.
struct ChangeCase {
    const char* what;
    const char* before;
    std::function<void(TerminalPanel&)> change;
    const char* after;
};

inline void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.what; }

inline auto removing(const char* name) {
    return [name](TerminalPanel& p) { p.remove(named(p, QString::fromUtf8(name))); };
}
inline auto focusing(const char* name) {
    return [name](TerminalPanel& p) { p.markFocused(*named(p, QString::fromUtf8(name))); };
}
template <typename... F>
auto steps(F... f) {
    return [=](TerminalPanel& p) { (f(p), ...); };
}

} // namespace kestro::test
