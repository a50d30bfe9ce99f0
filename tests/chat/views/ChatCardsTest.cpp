// The cards above the composer: the report cards' texts and marks, the
// option list, the panel card's content, highlight and picks, the
// permission card and the question card, driven by mouse and keys against
// a recording chat.
#include "chat/ChatDraft.h"
#include "chat/ChatQuestionFlow.h"
#include "chat/views/ChatCardButton.h"
#include "chat/views/ChatCardLabel.h"
#include "chat/views/ChatComposerTextView.h"
#include "chat/views/ChatPanelCard.h"
#include "chat/views/ChatPermissionCard.h"
#include "kit/WindowAppearance.h"
#include "platform/ColorMath.h"
#include "chat/views/ChatQuestionCard.h"
#include "chat/views/ChatUsageCard.h"
#include "chat/views/ContextCard.h"
#include "chat/views/HelpCard.h"
#include "chat/views/LimitBar.h"
#include "chat/views/Loading.h"
#include "chat/views/MCPCard.h"
#include "chat/views/OptionList.h"
#include "chat/views/RemoteControlCard.h"
#include "kit/SymbolButton.h"
#include "kit/SystemColors.h"

#include "chat/FakeDraftPeer.h"
#include "support/TestSupport.h"
#include "support/WindowWaits.h"

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Spaces as a reader sees them: the locale data's narrow and no-break
// spaces are plain ones here.
QString spaced(QString text) {
    // With both replaced, "3:45 PM" compares equal whichever space the installed locale data puts
    // before "PM".
    return text.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
}

TEST(ChatReportCards, LimitBarPercentToneAndFill) {
    struct Case {
        double fraction;
        const char* percent;
        LimitBar::Tone tone;
        double fill; // on a track 200 wide
    };
    // Both colour limits belong to the lower tone: 0.7 is still accent and 0.9 still orange.
    // Halves round up, so 0.125 reads 13% and 0.005 reads 1%. The fill stays between 4 and the
    // track's width: 0.005 × 200 = 1 becomes 4, and 1.3 × 200 = 260 becomes 200, while the text
    // still says 130%.
    const Case cases[] = {
        {0, "0%", LimitBar::Tone::accent, 4},        {0.125, "13%", LimitBar::Tone::accent, 25},
        {0.7, "70%", LimitBar::Tone::accent, 140},   {0.71, "71%", LimitBar::Tone::orange, 142},
        {0.9, "90%", LimitBar::Tone::orange, 180},   {0.91, "91%", LimitBar::Tone::red, 182},
        {1.3, "130%", LimitBar::Tone::red, 200},     {0.005, "1%", LimitBar::Tone::accent, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LimitBar::percent(c.fraction), c.percent) << c.fraction;
        EXPECT_EQ(LimitBar::tone(c.fraction), c.tone) << c.fraction;
        EXPECT_DOUBLE_EQ(LimitBar::fillWidth(c.fraction, 200), c.fill) << c.fraction;
    }
}

TEST(ChatReportCards, UsageNamesResetsBreakdownAndCost) {
    EXPECT_EQ(ChatUsageCard::name("Session"), "Current session");
    EXPECT_EQ(ChatUsageCard::name("Week"), "This week, all models");
    EXPECT_EQ(ChatUsageCard::name("Opus"), "This week, Opus");

    // A fixed locale keeps the expected texts independent of the machine the test runs on.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // Tuesday 15 December 2026, local time.
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 0));
    EXPECT_EQ(spaced(ChatUsageCard::reset(QDateTime(QDate(2026, 12, 15), QTime(15, 45)), now, us)), "3:45 PM");
    // Exactly one week later is a Tuesday again, so the choice to show the weekday has to rest on
    // the date; comparing weekdays would take this for today.
    EXPECT_EQ(spaced(ChatUsageCard::reset(QDateTime(QDate(2026, 12, 22), QTime(15, 45)), now, us)), "Tue 3:45 PM");

    ChatUsageReport report;
    EXPECT_FALSE(ChatUsageCard::breakdownText(report));
    EXPECT_FALSE(ChatUsageCard::costText(report, us));
    // Shares are cut, not rounded: 12.9 gives 12% and 0.4 gives 0%, and a share of 0% is still
    // listed.
    report.breakdown = {{"Opus", 12.9}, {"Sonnet", 0.4}};
    EXPECT_EQ(ChatUsageCard::breakdownText(report), "Last 7 days: Opus 12% · Sonnet 0%");
    // A cost of zero is treated like a missing one, and no line is shown.
    report.costUSD = 0;
    EXPECT_FALSE(ChatUsageCard::costText(report, us));
    report.costUSD = 1.234;
    EXPECT_EQ(ChatUsageCard::costText(report, us), "This session: $1.23");
    // The locale changes the decimal mark and the place of the sign, never the currency: the
    // amount stays in dollars.
    EXPECT_EQ(spaced(*ChatUsageCard::costText(report, QLocale(QLocale::German, QLocale::Germany))),
              "This session: 1,23 $");
}

TEST(ChatReportCards, ContextHeaderColoursAndLegend) {
    ChatContextReport report;
    report.model = "claude-opus-4-5";
    report.used = 45000;
    report.window = 200000;
    // 45000 of 200000 is 22.5%, which rounds up to 23. The model's id is turned into its readable
    // name.
    EXPECT_EQ(ContextCard::header(report), "Opus 4.5 · 45k of 200k (23%)");
    report.model.reset();
    report.used = 300000;
    // Without a model the separator goes as well. The share is capped: 300k of 200k would be 150%
    // but reads 100%, while the amounts stay as they are.
    EXPECT_EQ(ContextCard::header(report), "300k of 200k (100%)");
    // An empty window gives 0 and must not lead to a division by zero.
    report.window = 0;
    EXPECT_EQ(ContextCard::percent(report), 0);

    // Eleven used categories, one empty and two of other kinds.
    for (int i = 0; i < 11; ++i)
        report.categories.append({QStringLiteral("c%1").arg(i), 100 + i, "used"});
    report.categories.append({"empty", 0, "used"});
    report.categories.append({"Tools", 500, "deferred"});
    report.categories.append({"Free", 9000, "free"});
    // Of the fourteen categories, the one with no tokens and the two of other kinds drop out.
    EXPECT_EQ(ContextCard::usedCategories(report).size(), 11);
    EXPECT_EQ(ContextCard::colourIndex(report, report.categories[0]), 0);
    // Index 10 maps back to 0, so the palette repeats after ten colours. The index -1 below means
    // that a category has no colour of its own.
    EXPECT_EQ(ContextCard::colourIndex(report, report.categories[10]), 0) << "the eleventh is blue again";
    EXPECT_EQ(ContextCard::palette()[0], SystemColors::blue());
    EXPECT_EQ(ContextCard::colourIndex(report, report.categories[11]), -1);
    EXPECT_EQ(ContextCard::colourIndex(report, report.categories[12]), -1);
    EXPECT_EQ(ContextCard::legendName(report.categories[12]), "Tools (loaded when needed)");
    EXPECT_EQ(ContextCard::legendName(report.categories[13]), "Free");
}

TEST(ChatReportCards, MCPStatesRemotePhasesAndHelp) {
    struct Case {
        const char* status;
        std::optional<QString> error;
        qint64 tools;
        const char* detail;
        MCPCard::Tone tone;
    };
    // The count is singular only for 1, and an error message takes the place of "Failed". States
    // are matched exactly: "Connected" with a capital is not a known one, so it is shown as it
    // came, in the secondary tone and without its 3 tools.
    const Case cases[] = {
        {"connected", {}, 1, "1 tool", MCPCard::Tone::green},
        {"connected", {}, 0, "0 tools", MCPCard::Tone::green},
        {"connected", {}, 12, "12 tools", MCPCard::Tone::green},
        {"needs-auth", {}, 0, "Needs sign-in", MCPCard::Tone::orange},
        {"pending", {}, 0, "Connecting…", MCPCard::Tone::orange},
        {"failed", {}, 0, "Failed", MCPCard::Tone::red},
        {"failed", QString("spawn ENOENT"), 0, "spawn ENOENT", MCPCard::Tone::red},
        {"disabled", {}, 0, "Off", MCPCard::Tone::secondary},
        {"unknown", {}, 0, "Unknown", MCPCard::Tone::secondary},
        {"Connected", {}, 3, "Connected", MCPCard::Tone::secondary},
    };
    for (const Case& c : cases) {
        const ChatMCPServer server{"s", c.status, c.error, c.tools};
        EXPECT_EQ(MCPCard::detail(server), c.detail) << c.status;
        EXPECT_EQ(MCPCard::colour(c.status), c.tone) << c.status;
    }

    using RC = ChatRemoteControl;
    struct Phase {
        RC remote;
        const char* text;
        const char* symbol;
        // The button's title and the value it asks the chat for; none when there is nothing to
        // switch.
        std::optional<std::pair<QString, bool>> button;
    };
    const std::optional<std::pair<QString, bool>> off = std::pair(QString("Turn Off"), false);
    const std::optional<std::pair<QString, bool>> on = std::pair(QString("Turn On"), true);
    // A failed connection can be tried again even when it is not available, while one that is off
    // and unavailable offers no button. One that is still starting can already be turned off.
    const Phase phases[] = {
        {{RC::On{false}, {}, true}, "On. Open the link anywhere you're signed in.", "antenna.radiowaves.left.and.right", off},
        {{RC::On{true}, {}, true}, "On, and open somewhere else", "antenna.radiowaves.left.and.right", off},
        {{RC::Starting{}, {}, true}, "Starting…", "antenna.radiowaves.left.and.right", off},
        {{RC::Failed{"needs api.anthropic.com"}, {}, false}, "needs api.anthropic.com", "exclamationmark.triangle", on},
        {{RC::Off{}, {}, true}, nullptr, "antenna.radiowaves.left.and.right.slash", on},
        {{RC::Off{}, {}, false}, nullptr, "antenna.radiowaves.left.and.right.slash", std::nullopt},
    };
    for (const Phase& p : phases) {
        // A null text marks the rows where only the beginning of the sentence is compared.
        if (p.text)
            EXPECT_EQ(RemoteControlCard::text(p.remote.phase), p.text);
        else
            EXPECT_TRUE(RemoteControlCard::text(p.remote.phase).startsWith("Off. Turn it on to carry on from "));
        EXPECT_EQ(RemoteControlCard::symbol(p.remote.phase), p.symbol);
        EXPECT_EQ(RemoteControlCard::switchButton(p.remote), p.button);
    }

    // The links: "Open in Browser" only for a web address; the switch asks
    // the chat.
    QStringList asked, opened;
    // This card is never shown, so the checks below use isHidden(), which reads the button's own
    // state; isVisible() would be false all along.
    RemoteControlCard card(RC{RC::On{false}, QUrl("file:///etc/passwd"), true},
                           [&](bool enabled) { asked << (enabled ? "on" : "off"); },
                           [&](const QString& target) { opened << target; });
    EXPECT_TRUE(card.openButton()->isHidden());
    EXPECT_FALSE(card.copyButton()->isHidden());
    // The same card takes the new state, so the open button has to come back once the address is a
    // web one.
    card.setRemote(RC{RC::On{true}, QUrl("https://claude.ai/code/s1"), true});
    EXPECT_FALSE(card.openButton()->isHidden());
    card.openButton()->click();
    card.toggleButton()->click();
    EXPECT_EQ(opened, QStringList{"https://claude.ai/code/s1"});
    EXPECT_EQ(asked, QStringList{"off"});
    card.setRemote(RC{RC::Off{}, {}, false});
    EXPECT_TRUE(card.openButton()->isHidden());
    EXPECT_TRUE(card.copyButton()->isHidden());
    EXPECT_TRUE(card.toggleButton()->isHidden());

    QList<ChatCommand> commands = {{"help", "", "", {}, ChatCommand::Prompt{}, true, {}}};
    // Only entries with a false flag count as the user's own. The single entry with a true flag
    // gives no number; the three added below give "your 3".
    EXPECT_EQ(HelpCard::introduction(commands), "Type / for every command. These open here:");
    for (const char* name : {"a", "b", "c"})
        commands.append({name, "", "", {}, ChatCommand::Prompt{}, false, {}});
    EXPECT_EQ(HelpCard::introduction(commands),
              "Type / for every command, including your 3 skills and commands. These open here:");
    EXPECT_EQ(HelpCard::keyHint(), "Esc stops Claude · Shift+Return adds a line · @ brings in a file");
}

TEST(ChatReportCards, RelativeDatesInTheUsersLanguage) {
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // One day back is a word of its own, not "1 day ago". The German case shows that the word
    // comes from the locale passed in.
    EXPECT_EQ(OptionList::dateText(now.addDays(-1), now, us), "yesterday");
    EXPECT_EQ(OptionList::dateText(now.addDays(-3), now, us), "3 days ago");
    EXPECT_EQ(OptionList::dateText(now.addDays(-1), now, QLocale(QLocale::German, QLocale::Germany)), "gestern");
}

// A window with a card area and a composer below it, over a recording chat.
class CardsFixture : public ::testing::Test {
protected:
    // Only the composer is built here. The cards read the draft and the chat when they are made,
    // so each test sets those up first and then calls place().
    CardsFixture() {
        layout = new QVBoxLayout(&window);
        composer = new ChatComposerTextView(QUuid::createUuid(), &window);
        layout->addWidget(composer);
        draft.setClock([this] { return now; });
        window.resize(560, 700);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(test::waitActive(&window));
    }

    // Puts the card at the top, above the composer and any card placed earlier. The layout makes
    // it a child of the window, which then deletes it.
    template <typename Card> Card* place(Card* card) {
        layout->insertWidget(0, card);
        return card;
    }
    std::function<void()> focusComposer() {
        return [this] { composer->setFocus(); };
    }
    // Delivered directly and handled before this returns. The event bubbles up from the given
    // widget to its parents unless someone accepts it.
    void press(QWidget* to, Qt::Key key, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(to, &event);
    }
    // Relies on the digit keys being consecutive, so n has to be from 0 to 9.
    void digit(QWidget* to, int n) { press(to, Qt::Key(Qt::Key_0 + n), QString::number(n)); }
    bool focused(QWidget* widget) { return test::waitFor([&] { return widget->hasFocus(); }, 10000); }

    QWidget window;
    QVBoxLayout* layout = nullptr;
    ChatComposerTextView* composer = nullptr;
    std::shared_ptr<FakeDraftPeer> chat = std::make_shared<FakeDraftPeer>();
    ChatDraft draft;
    qint64 now = 0;
};

// The loading row of each card that fetches, and the texts of the others.
TEST_F(CardsFixture, PanelContentFollowsThePanel) {
    draft.setPanel(ChatPanel::usage());
    auto* card = place(new ChatPanelCard(chat, draft, {}, focusComposer()));
    // Gives the label only when there is exactly one loading row. A row left over from the panel
    // before would make it empty and fail the comparison.
    const auto loading = [&] {
        const QList<Loading*> rows = card->content()->findChildren<Loading*>();
        return rows.size() == 1 ? rows[0]->label() : QString();
    };
    const std::pair<ChatPanel, const char*> table[] = {
        {ChatPanel::usage(), "Checking your limits…"},
        {ChatPanel::context(), "Measuring the context…"},
        {ChatPanel::mcp(), "Checking MCP servers…"},
        {ChatPanel::status(), "Gathering details…"},
        {ChatPanel::cost(), "Adding it up…"},
        {ChatPanel::resume(), "Finding earlier conversations…"},
    };
    for (const auto& [panel, text] : table) {
        draft.setPanel(panel);
        EXPECT_EQ(loading(), text);
        EXPECT_EQ(card->titleLabel()->text(), panel.title());
    }
    // The models come from the chat, not from the panel, so an empty list there is what "still
    // loading" means for this panel.
    chat->models.clear();
    draft.setPanel(ChatPanel::models());
    EXPECT_EQ(loading(), "Asking Claude which models you have…");
    chat->models = {{"opus", "o", "Opus", std::nullopt, {}}, {"sonnet", "s", "Sonnet", std::nullopt, {}}};
    // Changing the chat's list tells the card nothing; refresh() makes it read the list again.
    card->refresh();
    ASSERT_TRUE(card->optionList());
    EXPECT_EQ(card->optionList()->count(), 2);

    // An empty list means the search is over and found nothing. ChatPanel::resume() without a
    // list, as in the table above, means it is still running.
    draft.setPanel(ChatPanel::resume(QList<ChatPastSession>{}));
    EXPECT_NE(card->content()->findChild<QLabel*>()->text().indexOf("No earlier conversations in this project."), -1);
    draft.setPanel(ChatPanel::failed("/usage", "Claude didn't answer."));
    const QLabel* failure = card->content()->findChild<QLabel*>();
    EXPECT_EQ(failure->text(), "Claude didn't answer.");
    // Selectable, so that the user can copy the message.
    EXPECT_TRUE(failure->textInteractionFlags() & Qt::TextSelectableByMouse);

    // The terminal card closes and hands its line to the terminal; the MCP
    // card's link stays open.
    draft.setPanel(ChatPanel::mcp(QList<ChatMCPServer>{}));
    card->content()->findChild<MCPCard*>()->manageButton()->click();
    EXPECT_TRUE(draft.panel());
    draft.setPanel(ChatPanel::terminal("/config"));
    QList<ChatCardButton*> run = card->content()->findChildren<ChatCardButton*>();
    ASSERT_EQ(run.size(), 1);
    EXPECT_EQ(run[0]->text(), "Run in Terminal");
    run[0]->click();
    EXPECT_FALSE(draft.panel());
    // Both lines reached the chat in the order of the clicks; only the second click closed its
    // panel.
    EXPECT_EQ(chat->calls, (QStringList{"terminal /mcp", "terminal /config"}));
    EXPECT_EQ(card->closeButton()->toolTip(), "Close (Esc)");
    EXPECT_EQ(card->closeButton()->accessibleName(), "Close");
}

TEST_F(CardsFixture, PanelHighlightClampsAndPicksOnlyItsRows) {
    draft.setPanel(ChatPanel::models());
    auto* card = place(new ChatPanelCard(chat, draft, {}, focusComposer()));
    ASSERT_TRUE(card->optionList());
    EXPECT_EQ(card->highlight(), 0);
    // The draft takes the number as it is, without knowing how many rows there are; the card
    // brings it into range. With three rows, 7 shows as 2 and -3 as 0.
    draft.setPanelHighlight(7);
    EXPECT_EQ(card->highlight(), 2) << "past the last row shows on the last";
    EXPECT_EQ(card->optionList()->highlight(), 2);
    draft.setPanelHighlight(-3);
    EXPECT_EQ(card->highlight(), 0);
    // Picking does not bring the number into range: 3 and -1 name no row, so nothing is asked of
    // the chat and the panel stays open.
    card->pick(3);
    card->pick(-1);
    EXPECT_TRUE(chat->calls.isEmpty());
    EXPECT_TRUE(draft.panel());
    // Hovering moves the highlight; a click picks and closes.
    card->optionList()->button(1)->click();
    EXPECT_EQ(chat->calls, QStringList{"model sonnet"});
    EXPECT_FALSE(draft.panel());
}

TEST_F(CardsFixture, ALongListScrollsJustEnoughAsTheHighlightMoves) {
    // Added to the three models the chat starts with, this makes 33 rows, numbered 0 to 32.
    for (int i = 0; i < 30; ++i)
        chat->models.append({QStringLiteral("m%1").arg(i), "m", QStringLiteral("Model %1").arg(i), std::nullopt, {}});
    draft.setPanel(ChatPanel::models());
    auto* card = place(new ChatPanelCard(chat, draft, {}, focusComposer()));
    // Laid out: the rows stand one under the other and the body is as tall
    // as it may be.
    ASSERT_TRUE(test::waitFor([&] {
        // Until the last row has its place and the list is as wide as the viewport, positions may
        // still change, and the scrolling below would be judged against old ones.
        return card->optionList()->button(32)->y() > 0 && card->body()->height() == 320 && card->body()->width() > 300 &&
               card->body()->viewport()->width() == card->optionList()->width();
    }));
    QScrollBar* bar = card->body()->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    int lastValue = 0;
    for (int i = 1; i < 33; ++i) {
        // The key goes to the draft directly, so this test needs no focus and no router. The bar
        // has to have moved when the call returns.
        draft.handle(ChatKey::down(), *chat);
        QAbstractButton* row = card->optionList()->button(*card->highlight());
        // The part of the list in view, in the list's own coordinates: the bar's value is the
        // offset of its top edge. Row positions can be compared with it as they are.
        const QRect shown(QPoint(0, bar->value()), card->body()->viewport()->size());
        EXPECT_TRUE(shown.contains(row->geometry())) << i;
        // The row stands at the edge it came in by: no more movement than
        // needed (down to the bottom; from the last row back to the top).
        if (bar->value() != lastValue) {
            EXPECT_TRUE(row->geometry().bottom() == shown.bottom() || row->geometry().top() == shown.top()) << i;
        }
        lastValue = bar->value();
    }
}

TEST_F(CardsFixture, PermissionShowsWhatIsConsentedToAndAnswersOnce) {
    ChatPermission plan{"p0", "ExitPlanMode", "", {}, {}};
    EXPECT_EQ(ChatPermissionCard::title(plan), "Claude has a plan and wants to start");
    // The tool's name has to match as a whole; containing "ExitPlanMode" is not enough to be
    // called a plan.
    EXPECT_EQ(ChatPermissionCard::title({"p0", "NotExitPlanMode", "", {}, {}}), "Claude wants to use NotExitPlanMode");
    EXPECT_EQ(ChatPermissionCard::shownText({"p", "Read", "src/a.cpp", R"({"file_path":"src/a.cpp"})", {}}),
              "src/a.cpp");
    // A shell tool without a command string falls back on the summary.
    EXPECT_EQ(ChatPermissionCard::shownText({"p", "Bash", "ls", R"({"command":7})", {}}), "ls");
    // Input that cannot be parsed also falls back on the summary, here an empty one, so the result
    // is empty and not an error.
    EXPECT_EQ(ChatPermissionCard::shownText({"p", "Bash", "", "not json", {}}), "");
    // What a screen reader calls the shown text.
    const std::pair<const char*, const char*> names[] = {
        {"Bash", "Command"}, {"PowerShell", "Command"}, {"Edit", "File"},          {"Write", "File"},
        {"NotebookEdit", "File"}, {"Grep", "Pattern"},  {"WebFetch", "Address"}, {"ExitPlanMode", "Plan"},
        {"mcp__x__y", "Details"}};
    // A tool the card does not know gets the general "Details".
    for (const auto& [tool, name] : names)
        EXPECT_EQ(ChatPermissionCard::summaryName({"p", tool, "s", "{}", {}}), name) << tool;

    const QString command = "echo hi\nrm -rf ~/a\nrm -rf ~/b\nrm -rf ~/c";
    // The summary has only the first line, while the input holds all four. The card has to show
    // the input's command, or the user would agree to three deletions without seeing them. Inside
    // the raw string \n is a JSON escape and becomes a real line break when parsed.
    chat->permission = ChatPermission{"p1", "Bash", "echo hi",
                                      R"({"command":"echo hi\nrm -rf ~/a\nrm -rf ~/b\nrm -rf ~/c"})", {}};
    // Reported at time 0, which starts the waiting time that the Return below has to outlast.
    draft.permissionPending(chat->permission);
    auto* card = place(new ChatPermissionCard(*chat->permission, chat, draft, focusComposer()));
    EXPECT_EQ(card->titleLabel()->text(), "Claude wants to use Bash");
    EXPECT_EQ(card->summaryView()->toPlainText(), command);
    const int lineHeight = card->summaryView()->fontMetrics().lineSpacing();
    EXPECT_LT(card->summaryView()->height(), 4 * lineHeight) << "three lines shown, the fourth scrolls";
    EXPECT_GE(card->summaryView()->height(), 3 * lineHeight);
    EXPECT_EQ(card->allowButton()->toolTip(), "Allow (1)");
    EXPECT_EQ(card->denyButton()->toolTip(), "Don't Allow (2)");
    EXPECT_TRUE(card->allowButton()->isProminent());
    // The command reads on the window in either appearance, also when it
    // changes while the card shows.
    for (const bool dark : {true, false, true}) {
        // Dark comes twice, so a colour that follows only the first change is caught as well.
        WindowAppearance::setWindowAppearance(&window, dark);
        const QColor ink = card->summaryView()->palette().color(QPalette::Text);
        EXPECT_GE(ColorMath::contrast(ink, window.palette().color(QPalette::Window)), 4.5)
            << dark << " " << ink.name().toStdString();
    }

    // Highlight 1 makes "Don't Allow" prominent; Return (after the first
    // half second) denies.
    card->setFocus();
    ASSERT_TRUE(focused(card));
    // The time is still 0 here: moving the highlight needs no waiting, only answering does.
    press(card, Qt::Key_Down);
    EXPECT_TRUE(card->denyButton()->isProminent());
    EXPECT_FALSE(card->allowButton()->isProminent());
    now = 600;
    press(card, Qt::Key_Return);
    EXPECT_EQ(chat->calls, QStringList{"respond p1 deny"});
    EXPECT_TRUE(focused(composer));
    // Answered: a press does nothing more.
    card->allowButton()->click();
    EXPECT_EQ(chat->calls, QStringList{"respond p1 deny"});
}

// Options are named "Option 1" and up, and only the first has a description, so both forms of a
// row are covered.
ChatQuestion::Item item(const QString& question, int options, bool multi = false) {
    ChatQuestion::Item it{std::nullopt, question, {}, multi};
    for (int i = 1; i <= options; ++i)
        it.options.append({QStringLiteral("Option %1").arg(i),
                           i == 1 ? std::optional<QString>("the first") : std::nullopt});
    return it;
}

TEST_F(CardsFixture, QuestionStepsAndButtonsAcrossThreeItems) {
    chat->question = ChatQuestion{"q1", {item("A?", 2, true), item("B?", 2, true), item("A?", 2, true)}, {}};
    // The draft owns the flow and the card works on the same one, so a test can read or change it
    // and see the card follow.
    ChatQuestionFlow& flow = draft.flow(*chat->question);
    auto* card = place(new ChatQuestionCard(flow, chat, draft, focusComposer()));
    const QStringList steps = {"1 of 3", "2 of 3", "3 of 3"};
    const QStringList titles = {"Next", "Next", "Submit"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(card->stepText(), steps[i]);
        ASSERT_TRUE(card->submitButton());
        EXPECT_EQ(card->submitButton()->text(), titles[i]);
        EXPECT_FALSE(card->submitButton()->isEnabled()) << "nothing picked yet";
        // Picks the first option in steps one and two and the second in step three. The buttons
        // are asked for anew each time, since the options change with the step.
        card->optionButtons()[i == 2 ? 1 : 0]->click();
        EXPECT_TRUE(card->optionButtons()[i == 2 ? 1 : 0]->isOn());
        EXPECT_TRUE(card->submitButton()->isEnabled());
        card->submitButton()->click();
    }
    // Two items with the same text give one answer, the later one.
    EXPECT_EQ(chat->calls, QStringList{"answer Option 2|Option 1"});

    ChatQuestion single{"q2", {item("One?", 3)}, {}};
    chat->question = single;
    ChatQuestionFlow& flow2 = draft.flow(single);
    auto* one = place(new ChatQuestionCard(flow2, chat, draft, focusComposer()));
    EXPECT_EQ(one->stepText(), "");
    EXPECT_FALSE(one->hasFooter()) << "single-select shows no footer until Other opens";
    EXPECT_EQ(one->accessibleName(), "Claude is asking: One?");
    // One of several is a radio button to a screen reader, one that may be
    // picked with others a check box; checked while picked.
    const auto spoken = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
    EXPECT_EQ(spoken(one->optionButtons()[0])->role(), QAccessible::RadioButton);
    EXPECT_EQ(spoken(one->optionButtons()[0])->text(QAccessible::Name), "Option 1");
    EXPECT_EQ(spoken(one->optionButtons()[0])->text(QAccessible::Description), "the first");
    EXPECT_FALSE(spoken(one->optionButtons()[0])->state().checked);
    // With a single choice the click is the answer, so there is no submit step.
    one->optionButtons()[2]->click();
    EXPECT_EQ(chat->calls.last(), "answer Option 3");
}

TEST_F(CardsFixture, MultiSelectPicksAndTheOtherFieldAnswerTogether) {
    chat->question = ChatQuestion{"q1", {item("Which?", 12, true)}, {}};
    ChatQuestionFlow& flow = draft.flow(*chat->question);
    auto* card = place(new ChatQuestionCard(flow, chat, draft, focusComposer()));
    ASSERT_EQ(card->optionButtons().size(), 12);
    // Twelve options scroll inside the card; the highlighted one is shown.
    auto* rows = card->findChild<QScrollArea*>();
    ASSERT_TRUE(rows);
    // The size of the scroll area and the place of the last option have to be final, or the check
    // after setHighlight() would use positions that are about to change.
    ASSERT_TRUE(test::waitFor([&] {
        return rows->height() == 360 && rows->width() > 300 && card->optionButtons()[11]->y() > 0 &&
               rows->viewport()->width() == card->optionButtons()[11]->width();
    }));
    // Set on the flow, not through the card: the card has to follow the change and scroll before
    // the call returns.
    flow.setHighlight(11);
    const QRect shown(QPoint(0, rows->verticalScrollBar()->value()), rows->viewport()->size());
    EXPECT_TRUE(shown.contains(card->optionButtons()[11]->geometry()));
    flow.setHighlight(0);
    card->setFocus();
    ASSERT_TRUE(focused(card));
    // Digits 1 to 9 pick; 0 and a two-digit number do not.
    digit(card, 3);
    digit(card, 0);
    // The digit 3 has picked its option and 0 has changed nothing. With several choices allowed, a
    // digit only marks and does not answer.
    EXPECT_EQ(flow.picked(), QSet<QString>{"Option 3"});
    card->optionButtons()[0]->click();
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(card->optionButtons()[0]);
    EXPECT_EQ(first->role(), QAccessible::CheckBox);
    EXPECT_TRUE(first->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(card->optionButtons()[1])->state().checked);
    press(card, Qt::Key_Up);
    press(card, Qt::Key_Up);
    EXPECT_EQ(flow.highlightedRow(), ChatQuestionFlow::Row::otherRow()) << "up from the first row wraps";
    // Return on Other opens the field, which takes the keyboard; arrows and
    // digits are typed into it.
    press(card, Qt::Key_Return);
    ASSERT_TRUE(card->otherField());
    ASSERT_TRUE(focused(card->otherField()));
    QTest::keyClicks(card->otherField(), " word 7");
    press(card->otherField(), Qt::Key_Up);
    EXPECT_EQ(card->otherField()->toPlainText(), " word 7");
    // Still the two options picked before, so the 7 went into the text and was not taken as a
    // pick.
    EXPECT_EQ(flow.picked().size(), 2);
    // The two deletions take away "7" and the space before it, and the new space leaves " word ".
    // The answer holds "word", so blanks at both ends are trimmed.
    QTest::keyClick(card->otherField(), Qt::Key_Backspace);
    QTest::keyClick(card->otherField(), Qt::Key_Backspace);
    QTest::keyClick(card->otherField(), Qt::Key_Space);
    QTest::keyClick(card->otherField(), Qt::Key_Return);
    // The options come in the order of the list, not of picking: Option 3 was picked first. The
    // typed text follows them.
    EXPECT_EQ(chat->calls, QStringList{"answer Option 1, Option 3, word"});
}

TEST_F(CardsFixture, OtherOpensOnAClickAndEscapeGivesTheComposerTheKeys) {
    chat->question = ChatQuestion{"q1", {item("Name?", 2)}, {}};
    ChatQuestionFlow& flow = draft.flow(*chat->question);
    auto* card = place(new ChatQuestionCard(flow, chat, draft, focusComposer()));
    ASSERT_TRUE(card->otherButton());
    card->otherButton()->click();
    ASSERT_TRUE(card->otherField());
    ASSERT_TRUE(focused(card->otherField()));
    // A single choice has no submit button until Other is open, since typed text needs a way to be
    // finished.
    ASSERT_TRUE(card->submitButton());
    EXPECT_EQ(card->submitButton()->text(), "Submit");
    // Opened but empty, Other is no answer yet; the button waits for text.
    EXPECT_FALSE(card->submitButton()->isEnabled());
    // The digits go into the field. Had they been routed, the 1 would have answered with Option 1
    // before the 2 arrived.
    QTest::keyClicks(card->otherField(), "12");
    EXPECT_EQ(flow.other(), "12");
    EXPECT_TRUE(card->submitButton()->isEnabled());
    // Escape closes the field and drops its text but leaves the question open: no answer has been
    // sent, and the Other button is back.
    QTest::keyClick(card->otherField(), Qt::Key_Escape);
    EXPECT_FALSE(flow.showsOther());
    EXPECT_EQ(flow.other(), "");
    EXPECT_TRUE(focused(composer));
    EXPECT_TRUE(card->otherButton());
    EXPECT_TRUE(chat->calls.isEmpty());
    // A digit from the card answers a single-select item at once.
    card->setFocus();
    ASSERT_TRUE(focused(card));
    // The clock still stands at 0, so a question is answered without the waiting time a permission
    // has.
    digit(card, 2);
    EXPECT_EQ(chat->calls, QStringList{"answer Option 2"});
}

} // namespace
} // namespace kestro
