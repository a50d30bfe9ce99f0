/*
 * Tests the status line of a chat at two levels. The static functions (items, modeName, and the
 * usage ring's tone and sweep) are checked as plain values from tables, without showing a window.
 * The later tests put a real strip in an exposed window, feed it through setStatus, and read back
 * what it shows, what screen readers hear, how it gives way when narrow, and how its mode menu and
 * subagent list open and close. Most cases start from one fully filled status and change a field
 * or two, so a difference in the result can be traced to that field.
 */
#include "chat/PermissionModes.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStatusStrip.h"
#include "chat/views/SubagentList.h"
#include "chat/views/UsageRing.h"
#include "platform/ColorMath.h"
#include "platform/CurrencyText.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

using Kind = ChatStatusStrip::Kind;
using Shade = ChatStatusStrip::Shade;

// Fixed so that texts such as "84,000", "$1.50" and "3:40 PM" do not depend on the locale of the
// machine running the tests.
const QLocale kUS(QLocale::English, QLocale::UnitedStates);

ChatSubagent stripSubagent(const QString& id, ChatSubagent::Status status) {
    ChatSubagent a;
    a.id = id;
    a.description = QStringLiteral("Look around");
    a.status = status;
    return a;
}

// A status with a value for every item, so a test can remove or change one and see only that item
// react. The state is left at its default, which reads "Ready". The context fraction is set by
// hand (84000 / 200000 = 0.42) and is not derived, so changing it leaves the "84k/200k" part of
// the text alone.
ChatStatusInfo everything() {
    ChatStatusInfo s;
    s.modelName = QStringLiteral("Opus 4.5");
    s.contextUsed = 84000;
    s.contextWindow = 200000;
    s.contextFraction = 0.42;
    s.effort = QStringLiteral("high");
    s.sessionUsed = 0.37;
    s.permissionMode = QStringLiteral("default");
    s.subagents = {stripSubagent("a", ChatSubagent::Status::done), stripSubagent("b", ChatSubagent::Status::done),
                   stripSubagent("c", ChatSubagent::Status::failed)};
    s.cost = 1.5;
    return s;
}

QStringList texts(const QList<ChatStatusStrip::Item>& items) {
    QStringList all;
    for (const ChatStatusStrip::Item& item : items)
        all.append(item.text);
    return all;
}

// Gives the first item of that kind, or nullopt when the status yields none, which is how the
// tests tell a left-out item from one with an empty text.
std::optional<ChatStatusStrip::Item> itemOf(const ChatStatusInfo& status, Kind kind) {
    for (const ChatStatusStrip::Item& item : ChatStatusStrip::items(status, kUS))
        if (item.kind == kind)
            return item;
    return std::nullopt;
}

// Reads the name through the accessibility interface, the same route a screen reader takes, so it
// covers what is announced and not just what is painted. The widget must be alive, as the
// interface is used at once.
QString accessibleName(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

} // namespace

TEST(ChatStatusStrip, ItemsInOrderWithTheirHelp) {
    const QList<ChatStatusStrip::Item> items = ChatStatusStrip::items(everything(), kUS);
    // The order matters as well as the texts, with the state last. "3 agents" counts finished and
    // failed subagents alike, since none of them is running.
    EXPECT_EQ(texts(items), (QStringList{"Opus 4.5", "42% · 84k/200k", "High", "5h 37%", "Ask", "3 agents", "$1.50",
                                         "Ready"}));
    EXPECT_EQ(items[0].shade, Shade::secondary);
    EXPECT_EQ(items[1].help, QStringLiteral("Context window: 84,000 of 200,000 tokens"));
    EXPECT_EQ(items[2].help, QStringLiteral("Effort"));
    EXPECT_EQ(items[3].help, QStringLiteral("5-hour limit"));
    EXPECT_EQ(items[4].help, QStringLiteral("Permission mode: Ask. Click to switch."));
    EXPECT_EQ(items[5].help, QStringLiteral("Subagents"));

    ChatStatusInfo resets = everything();
    // Built without a time zone, so it is local time, and 15:40 reads as 3:40 PM wherever the test
    // runs.
    resets.sessionResetsAt = QDateTime(QDate(2026, 12, 15), QTime(15, 40));
    EXPECT_EQ(itemOf(resets, Kind::session)->help, QStringLiteral("5-hour limit resets 3:40 PM"));
}

TEST(ChatStatusStrip, ItemsLeftOutWhenTheirValuesAreAbsent) {
    // Nothing known and idle: only the state.
    EXPECT_EQ(texts(ChatStatusStrip::items(ChatStatusInfo{}, kUS)), QStringList{"Ready"});

    struct Case {
        const char* name;
        std::function<void(ChatStatusInfo&)> change;
        Kind kind;
        std::optional<QString> text;
    };
    // A nullopt text means the item must be missing. Percentages round to the nearest whole number
    // with halves going up: 0.995 gives 99.5 and so 100%, and 0.125 gives 12.5 and so 13%. A cost
    // of 0.004 is tiny but above zero, so it stays, and its text is taken from CurrencyText to
    // hold the strip to the shared formatting. One running subagent among three switches the text
    // from the total to the number running.
    const Case cases[] = {
        {"no cost", [](ChatStatusInfo& s) { s.cost = 0; }, Kind::cost, std::nullopt},
        {"negative cost", [](ChatStatusInfo& s) { s.cost = -2; }, Kind::cost, std::nullopt},
        {"a fraction of a cent", [](ChatStatusInfo& s) { s.cost = 0.004; }, Kind::cost,
         CurrencyText::format(0.004, "USD", kUS)},
        {"no window", [](ChatStatusInfo& s) { s.contextWindow.reset(); }, Kind::context, std::nullopt},
        {"no fraction", [](ChatStatusInfo& s) { s.contextFraction.reset(); }, Kind::context, std::nullopt},
        {"almost full", [](ChatStatusInfo& s) { s.contextFraction = 0.995; }, Kind::context, "100% · 84k/200k"},
        {"half a percent rounds up", [](ChatStatusInfo& s) { s.sessionUsed = 0.125; }, Kind::session, "5h 13%"},
        {"unknown mode", [](ChatStatusInfo& s) { s.permissionMode = "dontAsk"; }, Kind::mode, "DontAsk"},
        {"one running", [](ChatStatusInfo& s) { s.subagents[1].status = ChatSubagent::Status::running; },
         Kind::subagents, "1 running"},
        {"no subagents", [](ChatStatusInfo& s) { s.subagents.clear(); }, Kind::subagents, std::nullopt},
    };
    for (const Case& c : cases) {
        // Filled afresh for each case, so one case's change does not carry over to the next.
        ChatStatusInfo status = everything();
        c.change(status);
        const std::optional<ChatStatusStrip::Item> item = itemOf(status, c.kind);
        EXPECT_EQ(item.has_value(), c.text.has_value()) << c.name;
        // The text is compared only when both sides have one. A mismatch in presence has already
        // failed above, and reading an empty optional here would be undefined.
        if (item && c.text) {
            EXPECT_EQ(item->text, *c.text) << c.name;
        }
    }
}

TEST(ChatStatusStrip, StateLabel) {
    struct Case {
        ClaudeChatState state;
        QString text;
        Shade shade;
    };
    // The failure's message does not appear in the item: the label is just "Stopped" in red, and
    // the help stays empty as in the other states.
    const Case cases[] = {
        {ClaudeChatState::idle(), "Ready", Shade::tertiary},
        {ClaudeChatState::starting(), "Starting…", Shade::tertiary},
        {ClaudeChatState::working(), "Working · Esc to stop", Shade::tertiary},
        {ClaudeChatState::waiting(), "Waiting for you", Shade::tint},
        {ClaudeChatState::failed("The agent could not start: no such file"), "Stopped", Shade::red},
    };
    // One strip serves all the cases, so each setStatus must replace the label of the case before.
    // With nothing else known in these statuses, the state is the only item shown.
    ChatStatusStrip strip(ChatStatusStrip::ModeSwitch{}, ChatStatusInfo{});
    for (const Case& c : cases) {
        ChatStatusInfo status;
        status.state = c.state;
        EXPECT_EQ(*itemOf(status, Kind::state), (ChatStatusStrip::Item{Kind::state, c.text, {}, c.shade})) << c.text.toStdString();
        strip.setStatus(status);
        EXPECT_EQ(texts(strip.shownItems()), QStringList{c.text});
    }
}

TEST(ChatStatusStrip, ModeNames) {
    // Known modes have names of their own. Any other is shown as it is with its first letter in
    // upper case, so "dontAsk" becomes "DontAsk". This has to work beyond ASCII ("ärger") and for
    // an empty string, which has no first letter.
    const std::pair<QString, QString> cases[] = {
        {"bypassPermissions", "Bypass"}, {"acceptEdits", "Accept Edits"}, {"plan", "Plan"}, {"default", "Ask"},
        {"dontAsk", "DontAsk"},          {"Plan", "Plan"},                {"", ""},         {"ärger", "Ärger"},
    };
    for (const auto& [mode, name] : cases)
        EXPECT_EQ(ChatStatusStrip::modeName(mode), name) << mode.toStdString();
}

TEST(UsageRing, ColourSliverAndSpokenShare) {
    struct Case {
        double fraction;
        UsageRing::Tone tone;
        double sweep;
        QString spoken;
    };
    // The limits belong to the calmer tone: 0.9 is still orange and 0.9001 is red. The sweep is
    // held between a 0.02 sliver, so an empty ring can be seen, and a full turn, while the spoken
    // share is not capped and says 140 percent. The spoken share drops fractions, so 0.995 is 99.
    // The 0.29 case guards that step, because 0.29 * 100 comes out just under 29 in floating point
    // and plain truncation would say 28.
    const Case cases[] = {
        {0, UsageRing::Tone::secondary, 0.02, "0 percent used"},
        {0.29, UsageRing::Tone::secondary, 0.29, "29 percent used"},
        {0.7, UsageRing::Tone::secondary, 0.7, "70 percent used"},
        {0.9, UsageRing::Tone::orange, 0.9, "90 percent used"},
        {0.9001, UsageRing::Tone::red, 0.9001, "90 percent used"},
        {0.995, UsageRing::Tone::red, 0.995, "99 percent used"},
        {1.4, UsageRing::Tone::red, 1.0, "140 percent used"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsageRing::tone(c.fraction), c.tone) << c.fraction;
        EXPECT_DOUBLE_EQ(UsageRing::sweep(c.fraction), c.sweep) << c.fraction;
        UsageRing ring(c.fraction);
        EXPECT_EQ(accessibleName(&ring), c.spoken);
    }
}

// The strip's widgets follow its status: what is absent hides, what comes
// shows, the rings and capsules read their values.
TEST(ChatStatusStrip, WidgetsFollowTheStatus) {
    QWidget host;
    // Installed before the strip is made, so the strip finds this context and its scale from the
    // start.
    ChatContext::install(&host)->setScale(1.25);
    auto* strip = new ChatStatusStrip(ChatStatusStrip::ModeSwitch{}, ChatStatusInfo{}, &host);
    // Room for every item.
    strip->resize(1600, 30);
    host.show();
    ASSERT_TRUE(test::waitExposed(&host));
    EXPECT_EQ(texts(strip->shownItems()), QStringList{"Ready"});
    EXPECT_FALSE(strip->item(Kind::mode)->isVisible());

    ChatStatusInfo status = everything();
    status.contextFraction = 0.995;
    status.state = ClaudeChatState::working();
    strip->setStatus(status);
    // No locale is passed here, unlike in the value tests, because the strip is not given one
    // either and both sides must format alike.
    EXPECT_EQ(strip->shownItems(), ChatStatusStrip::items(status));
    EXPECT_TRUE(strip->item(Kind::cost)->isVisible());
    // The ring says 99 for 0.995 although the text beside it rounds to 100%, as the two tables
    // above lay down.
    EXPECT_EQ(accessibleName(strip->contextRing()), QStringLiteral("99 percent used"));
    EXPECT_EQ(accessibleName(strip->sessionRing()), QStringLiteral("37 percent used"));
    EXPECT_EQ(accessibleName(strip->modeButton()), QStringLiteral("Permission mode: Ask"));
    EXPECT_EQ(accessibleName(strip->agentsButton()), QStringLiteral("Subagents: 3 agents"));
    EXPECT_EQ(test::shownToolTip(strip->modeButton()->toolTip()), "Permission mode: Ask. Click to switch.");
    // Sizes follow the chat's scale; the ring's frame is 11 × z.
    EXPECT_EQ(strip->contextRing()->size(), QSize(14, 14));

    status.cost.reset();
    status.permissionMode = QStringLiteral("plan");
    strip->setStatus(status);
    EXPECT_FALSE(strip->item(Kind::cost)->isVisible());
    EXPECT_EQ(accessibleName(strip->modeButton()), QStringLiteral("Permission mode: Plan"));
}

// A strip too narrow for all it shows keeps the state whole: from the
// widest to the narrowest, the other items give way in the fixed order,
// the model's name shortened with an ellipsis before it goes, and no item
// is ever cut. The strip grows with the chat's scale.
TEST(ChatStatusStrip, ANarrowStripKeepsTheStateAndGivesWayInOrder) {
    QWidget host;
    ChatContext* context = ChatContext::install(&host);
    ChatStatusInfo status = everything();
    status.modelName = QStringLiteral("Opus 4.5 (1M context)");
    status.state = ClaudeChatState::working();
    auto* strip = new ChatStatusStrip(ChatStatusStrip::ModeSwitch{}, status, &host);
    host.show();
    ASSERT_TRUE(test::waitExposed(&host));
    // The layouts take in what their widgets now want, nested as they are.
    const auto settle = [] {
        // Handling one layout request can post another for the widget around it, so the pass is
        // repeated. Only layout requests are delivered, and other queued events stay where they
        // are.
        for (int i = 0; i < 4; ++i)
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    settle();
    const int height = strip->sizeHint().height();
    context->setScale(1.5);
    settle();
    // The bound lies below the new scale of 1.5 to leave room for rounding and for parts that do
    // not grow in step.
    EXPECT_GT(strip->sizeHint().height(), height * 1.3) << "it grows with the scale";
    const auto resizeTo = [&](int width) {
        strip->resize(width, strip->sizeHint().height());
        settle();
    };
    // Wide enough for everything to show, so the width hint read next is that of the complete
    // strip. The assertion after it confirms that no item had given way yet.
    resizeTo(4000);
    const int full = strip->sizeHint().width();
    ASSERT_EQ(strip->shownItems().size(), ChatStatusStrip::items(status).size());
    QWidget* state = strip->item(Kind::state);
    bool shortened = false;
    // The same strip is narrowed in steps of 5 pixels, so each layout starts from the one before,
    // as when a user drags the window's edge. It begins 10 pixels above the full width to include
    // a width where nothing needs to give way.
    for (int width = full + 10; width >= strip->minimumSizeHint().width(); width -= 5) {
        SCOPED_TRACE(width);
        resizeTo(width);
        // isVisibleTo asks whether the item is hidden within the strip, whatever the state of the
        // windows around it.
        ASSERT_TRUE(state->isVisibleTo(strip));
        EXPECT_GE(state->width(), state->sizeHint().width()) << "the state is never cut";
        // What shows lies inside the strip.
        for (const ChatStatusStrip::Item& item : strip->shownItems()) {
            const QRect at = strip->item(item.kind)->geometry();
            // QRect::right() is left + width - 1, so an item ending exactly at the strip's edge
            // still passes.
            EXPECT_TRUE(at.left() >= 0 && at.right() < strip->width()) << int(item.kind);
        }
        // What went is the start of the order.
        bool gone = true;
        // kGiveWay lists the first to go first, so the hidden items must form an unbroken run from
        // its start. Once a visible one is met, gone turns false and a later hidden one fails:
        // hidden, hidden, shown is fine, but hidden, shown, hidden is not. The status has a value
        // for each item, so a hidden one can only have given way.
        for (const Kind kind : ChatStatusStrip::kGiveWay) {
            if (strip->item(kind)->isVisibleTo(strip))
                gone = false;
            else
                EXPECT_TRUE(gone) << "kind " << int(kind) << " went before the ones ahead of it";
        }
        if (strip->item(Kind::model)->isVisibleTo(strip) && strip->shownModelText() != *status.modelName) {
            shortened = true;
            EXPECT_TRUE(strip->shownModelText().endsWith(u'…')) << strip->shownModelText().toStdString();
            // While a shortened name is on show, the context item must still be there, so it
            // cannot go ahead of the model.
            EXPECT_FALSE(strip->item(Kind::context)->isHidden());
        }
    }
    // Without this the loop would also pass if the name vanished in one step, since its ellipsis
    // checks would never run.
    EXPECT_TRUE(shortened) << "the model's name is shortened before it goes";
    resizeTo(strip->minimumSizeHint().width());
    EXPECT_EQ(texts(strip->shownItems()), QStringList{"Working · Esc to stop"});
    // Heard in full however it shows.
    resizeTo(4000);
    EXPECT_EQ(accessibleName(strip->item(Kind::model)), *status.modelName);
}

// The text of the strip reads against the background the chat has now,
// also when that changed after the strip was made.
TEST(ChatStatusStrip, TextReadsOnTheBackgroundItHasNow) {
    QWidget host;
    // The strip is made under this dark palette and the light one is set only after it is shown.
    // Colours worked out once at construction would leave pale text on a pale background and fail
    // below.
    QPalette dark = host.palette();
    dark.setColor(QPalette::Window, QColor(0x1a, 0x1a, 0x1c));
    dark.setColor(QPalette::WindowText, Qt::white);
    host.setPalette(dark);
    ChatStatusInfo status;
    // A failed state gives red text and the model gives the secondary shade, so both a coloured
    // and a neutral text are measured.
    status.state = ClaudeChatState::failed(QStringLiteral("It ended"));
    status.modelName = QStringLiteral("Opus");
    auto* strip = new ChatStatusStrip(ChatStatusStrip::ModeSwitch{}, status, &host);
    strip->resize(600, 30);
    host.show();
    ASSERT_TRUE(test::waitExposed(&host));
    QPalette light = host.palette();
    light.setColor(QPalette::Window, QColor(0xf7, 0xf7, 0xf8));
    light.setColor(QPalette::WindowText, Qt::black);
    host.setPalette(light);
    for (const Kind kind : {Kind::state, Kind::model}) {
        // An item may be a container with a label inside or the label itself, so both are tried.
        auto* label = strip->item(kind)->findChild<QLabel*>();
        if (!label)
            label = qobject_cast<QLabel*>(strip->item(kind));
        ASSERT_TRUE(label) << int(kind);
        EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0xf7, 0xf7, 0xf8));
        // 4.5:1 is the WCAG minimum contrast for normal-sized text.
        EXPECT_GE(ColorMath::contrast(label->palette().color(QPalette::WindowText), QColor(0xf7, 0xf7, 0xf8)), 4.5)
            << int(kind);
    }
}

// Every row of the menu is a mode, the one in effect checked; every choice
// is sent, the checked one again too, from the pointer or the keys.
TEST(ChatStatusStrip, ModeMenuSwitchesTheMode) {
    QStringList sent;
    ChatStatusInfo status = everything();
    status.permissionMode = QStringLiteral("acceptEdits");
    // The callback only records the mode. The status is not changed in answer, so what the menu
    // checks is still decided by setStatus.
    ChatStatusStrip strip([&](const QString& mode) { sent.append(mode); }, status);
    strip.show();
    ASSERT_TRUE(test::waitExposed(&strip));

    strip.modeButton()->click();
    QMenu* menu = strip.modeMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), PermissionModes::all().size());
    QStringList names, checked;
    for (QAction* action : menu->actions()) {
        names.append(action->text());
        if (action->isChecked())
            checked.append(action->text());
    }
    EXPECT_EQ(names, (QStringList{"Ask", "Accept Edits", "Plan", "Bypass"}));
    EXPECT_EQ(checked, QStringList{"Accept Edits"});
    // Row 1 is "Accept Edits", the mode already in effect, and choosing it must still reach the
    // callback.
    menu->actions()[1]->trigger();
    EXPECT_EQ(sent, QStringList{"acceptEdits"});
    // The old menu has to be gone before the next is opened, or modeMenu() could still hand back
    // the first one.
    ASSERT_TRUE(test::waitFor([&] { return !strip.modeMenu(); }));

    // Down twice from the first row and Return: Plan.
    strip.openModeMenu();
    menu = strip.modeMenu();
    ASSERT_TRUE(test::waitExposed(menu));
    // The first row is already current when the menu opens, so two presses go from Ask over Accept
    // Edits to Plan. If nothing were current, they would end on Accept Edits.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(sent, (QStringList{"acceptEdits", "plan"}));

    // A mode that is none of the rows checks none.
    status.permissionMode = QStringLiteral("dontAsk");
    strip.setStatus(status);
    strip.openModeMenu();
    for (QAction* action : strip.modeMenu()->actions())
        EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
}

// The subagent capsule opens the list over the strip, at the strip's scale,
// and closes it again; the list follows the status while it is open.
TEST(ChatStatusStrip, SubagentCapsuleTogglesTheList) {
    QWidget host;
    ChatContext::install(&host)->setScale(1.25);
    ChatStatusInfo status = everything();
    auto* strip = new ChatStatusStrip(ChatStatusStrip::ModeSwitch{}, status, &host);
    host.resize(700, 100);
    host.show();
    ASSERT_TRUE(test::waitExposed(&host));

    strip->agentsButton()->click();
    ASSERT_TRUE(strip->showsAgents());
    SubagentList* list = strip->subagentList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rows().size(), 3);
    // 380 × 1.25 is 475 pixels.
    EXPECT_EQ(list->width(), qRound(380 * 1.25));
    EXPECT_EQ(accessibleName(list), QStringLiteral("Subagents"));
    // Screen readers reach the open list through its capsule.
    QAccessibleInterface* capsule = QAccessible::queryAccessibleInterface(strip->agentsButton());
    // An empty capsule would make the index below -1, so the test stops here first.
    ASSERT_GT(capsule->childCount(), 0);
    EXPECT_EQ(capsule->child(capsule->childCount() - 1)->object(), strip->agentsPopover());

    status.subagents.append(stripSubagent("d", ChatSubagent::Status::running));
    strip->setStatus(status);
    // Read through the pointer taken before the change, so the open list itself must gain the row
    // and not be replaced. With one of the four running, the capsule's text turns from the total
    // to "1 running".
    EXPECT_EQ(list->rows().size(), 4);
    EXPECT_EQ(accessibleName(strip->agentsButton()), QStringLiteral("Subagents: 1 running"));

    strip->agentsButton()->click();
    EXPECT_FALSE(strip->showsAgents());
    // Opened once more so that clearing the subagents has an open list to close. The earlier list
    // pointer is not used after the first close, as that list may no longer exist.
    strip->agentsButton()->click();
    ASSERT_TRUE(strip->showsAgents());
    // No subagents left: the capsule goes, and its list with it.
    status.subagents.clear();
    strip->setStatus(status);
    EXPECT_FALSE(strip->showsAgents());
    EXPECT_FALSE(strip->agentsButton()->isVisible());
}
