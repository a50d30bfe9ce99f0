#include "browser/BrowserControllerFixture.h"

#include "browser/BrowserConsole.h"
#include "browser/WebEngineStart.h"
#include "browser/views/BrowserToolbar.h"

#include <QRegularExpression>
#include <QWebEngineView>

namespace {

// The engine starts with the switches the application gives it, whichever
// test of the program makes the first web view: pages of one site then
// share a renderer, as they do in the application.
class EngineAsTheApplicationStartsIt : public ::testing::Environment {
public:
    void SetUp() override { WebEngineStart::ensure(); }
};
[[maybe_unused]] const auto* const engineStart = ::testing::AddGlobalTestEnvironment(new EngineAsTheApplicationStartsIt);

// A fixture tab on one page, shown in a view of 1280 x 800 that is never
// mapped: the page has a viewport and runs its timers on time.
struct PageFixture : Fixture {
    BrowserTab* tab = nullptr;
    QWebEngineView view;

    void show(const QByteArray& html) {
        pages.pages["/page"] = html;
        tab = openLoaded("/page");
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.setPage(tab->webView());
        view.resize(1280, 800);
        view.show();
        ASSERT_TRUE(test::waitFor([&] { return js("innerHeight") == "800"; }, 30000));
    }
    QString js(const QString& code) {
        return call("evaluate", QJsonDocument(QJsonObject{{"expression", code}}).toJson());
    }
    // The outline lines of a snapshot, without its header.
    QString outline(const QByteArray& arguments = "{}") {
        const QString all = call("snapshot", arguments);
        const int start = all.indexOf("\n\n");
        return start < 0 ? all : all.mid(start + 2);
    }
};

} // namespace

TEST(PageTools, ScriptsShareOnePrelude) {
    const QString first = BrowserController::toolScript("snapshot");
    const QString prelude = first.left(first.indexOf("\n// Outlines"));
    ASSERT_TRUE(prelude.contains("function find(ref, selector)"));
    for (const char* name : {"click", "type", "press", "scroll", "wait"})
        EXPECT_TRUE(BrowserController::toolScript(name).startsWith(prelude + "\n")) << name;
}

TEST(PageTools, SnapshotOutlinesThePage) {
    PageFixture f;
    f.show("<title>One</title><div><div><button>Go</button></div></div>");
    const QString id = f.shortID(f.tab);
    EXPECT_EQ(f.call("snapshot"), "Tab " + id + "\nPage: One\nURL: " + f.pages.url("/page").toString()
                                      + "\nViewport " + f.js("innerWidth") + "\u00d7" + f.js("innerHeight")
                                      + ", scrolled to 0 of " + f.js("Math.max(0, document.scrollingElement.scrollHeight - innerHeight)")
                                      + "\n\n- button \"Go\" [ref=e1]\n");
    EXPECT_EQ(f.outline(), "- button \"Go\" [ref=e1]\n");
    f.js("document.body.insertAdjacentHTML('beforeend', '<button>Later</button>')");
    EXPECT_EQ(f.outline(), "- button \"Go\" [ref=e1]\n- button \"Later\" [ref=e2]\n");
    EXPECT_EQ(f.call("snapshot", R"({"ref":"e99"})"),
              "error: Page script error: Error: No element e99 on the page now. Take a new snapshot: refs go away "
              "when the page changes.");
    f.call("navigate", R"({"reload":true})");
    EXPECT_EQ(f.outline(), "- button \"Go\" [ref=e1]\n");
    EXPECT_TRUE(f.call("snapshot", R"({"selector":"[[bad"})").startsWith("error: Page script error: SyntaxError"));
    // A document without its root yet, as a page that is loading has one.
    f.js("document.documentElement.remove()");
    EXPECT_EQ(f.outline(), "(nothing visible)\n");
}

TEST(PageTools, SnapshotShowsRolesNamesAndStates) {
    PageFixture f;
    QByteArray options;
    for (int i = 1; i <= 15; ++i)
        options += "<option>o" + QByteArray::number(i) + "</option>";
    f.show("<title>Forms</title><style>.p{cursor:pointer}</style>"
           "<form id=f><label>Secret <input type=password value=abc></label><input placeholder=Empty>"
           "<select name=pick>" + options + "</select></form>"
           "<p>Just text</p><p>See <a href='/x'>more</a></p><p></p><table><tr><td></td><td>c</td></tr></table>"
           "<div>plain <b>bold</b> tail</div>"
           "<table role=presentation><tr><td>t</td></tr></table><button role=none>Nb</button>"
           "<div onclick='1'>Tap</div><div class=p>Ptr <span class=p>inner</span></div>"
           "<div style='display:none'><button>Hidden</button></div><button style='visibility:hidden'>Invisible</button>"
           "<div id=host></div><iframe title=Frame src='about:blank'></iframe>"
           "<script>document.getElementById('host').attachShadow({mode:'open'}).innerHTML='<button>Shadow</button>';"
           "</script>");
    const QString lines = f.outline();
    const QString expectedForm = "- form [ref=e1]\n"
                                 "  - text: Secret\n"
                                 "  - textbox \"Secret\" [ref=e2] value=\"\u2022\u2022\u2022\"\n"
                                 "  - textbox \"Empty\" [ref=e3]\n"
                                 "  - combobox \"pick\" [ref=e4] value=\"o1\" options: o1 | o2 | o3 | o4 | o5 | o6 | "
                                 "o7 | o8 | o9 | o10 | o11 | o12 | \u2026 3 more\n";
    EXPECT_TRUE(lines.startsWith(expectedForm)) << lines.toStdString();
    for (const char* line : {
             "- paragraph: Just text\n", "- paragraph \"See more\"\n  - text: See\n  - link \"more\" [ref=e5] -> /x\n",
             "- table\n  - row\n    - cell: c\n", "- text: plain bold tail\n", "- table\n  - row\n    - cell: t\n",
             "- button \"Nb\" [ref=e6]\n", "- clickable \"Tap\" [ref=e7]\n", "- clickable \"Ptr inner\" [ref=e8]\n",
             "- button \"Shadow\" [ref=e9]\n", "- iframe \"Frame\" [ref=e10]\n"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line << "\nin\n" << lines.toStdString();
    for (const char* absent : {"Hidden", "Invisible", "clickable \"inner\""})
        EXPECT_FALSE(lines.contains(absent)) << absent;
    // A scope: its own line goes, the header names it.
    const QString scoped = f.call("snapshot", R"({"selector":"form"})");
    EXPECT_TRUE(scoped.contains("Showing form \"Secret o1 o2 o3 o4 o5 o6 o7 o8 o9 o10 o11 o12 o13 o14 o15\" only\n\n"
                                "- text: Secret\n- textbox \"Secret\" [ref=e2]"))
        << scoped.toStdString();
    // A ref inside an open shadow root is found again.
    EXPECT_EQ(f.call("click", R"({"ref":"e9"})"), "Clicked button \"Shadow\"");
}

// A leaf-text role shows its name after a colon and nothing inside it, until
// it holds something to act on: then the name is quoted and its content
// follows a level deeper.
TEST(PageTools, SnapshotQuotesNamesOfLeavesWithActions) {
    PageFixture f;
    f.show("<title>Leaves</title>"
           "<ul><li>Plain item</li><li>Go <a href='/y'>there</a></li></ul>"
           "<table><tr><td>Cell text</td><td><button>In cell</button></td></tr></table>"
           "<p><img alt=Logo src='data:,'></p><p aria-label=Named>shown text</p>"
           "<p>Field <input placeholder=Here></p>"
           "<div role=alert>Saved <button>Undo</button></div><div role=status>All done</div>");
    EXPECT_EQ(f.outline(), "- list\n"
                           "  - listitem: Plain item\n"
                           "  - listitem \"Go there\"\n"
                           "    - text: Go\n"
                           "    - link \"there\" [ref=e1] -> /y\n"
                           "- table\n"
                           "  - row\n"
                           "    - cell: Cell text\n"
                           "    - cell \"In cell\"\n"
                           "      - button \"In cell\" [ref=e2]\n"
                           "- paragraph: Logo\n"
                           "- paragraph: Named\n"
                           "- paragraph \"Field\"\n"
                           "  - text: Field\n"
                           "  - textbox \"Here\" [ref=e3]\n"
                           "- alert \"Saved Undo\" [ref=e4]\n"
                           "  - text: Saved\n"
                           "  - button \"Undo\" [ref=e5]\n"
                           "- status: All done\n");
}

// A control is named by all its labels in page order, wrapping it or naming
// its id, within its own tree; a label added later names it in the next one.
TEST(PageTools, SnapshotNamesControlsByTheirLabels) {
    PageFixture f;
    f.show("<title>Labels</title><label for=mail>Mail</label><input id=mail>"
           "<label>Also <input type=checkbox id=c></label><label for=c>check</label>"
           "<label for=deep>Outside</label><div id=host></div>"
           "<script>document.getElementById('host').attachShadow({mode:'open'}).innerHTML="
           "'<label for=deep>Deep</label><input id=deep>';</script>");
    const QString first = f.outline();
    for (const char* line : {"- textbox \"Mail\" [ref=e1]\n", "- checkbox \"Also check\" [ref=e2]\n",
                             "- textbox \"Deep\" [ref=e3]\n"})
        EXPECT_TRUE(first.contains(line)) << line << "\nin\n" << first.toStdString();
    f.js("document.body.insertAdjacentHTML('beforeend', '<label for=mail>Post</label>')");
    EXPECT_TRUE(f.outline().contains("- textbox \"Mail Post\" [ref=e1]\n"));
}

// Elements whose layout box is easy to misjudge, outlined as the engine lays
// them out: a fixed button has no offset parent, a canvas's fallback content
// has no box, a closed disclosure's body and an empty inline keep theirs, a
// display:contents wrapper has none of its own but its content does.
TEST(PageTools, SnapshotSeesLayoutBoxesAsTheEngineDraws) {
    PageFixture f;
    f.show("<title>Boxes</title>"
           "<button style='position:fixed;top:0;left:0'>Fixed</button>"
           "<details><summary>More</summary><button>Folded</button></details>"
           "<canvas><button>Fallback</button></canvas>"
           "<div style='display:contents'><button>Contents</button></div>"
           "<span onclick='1'></span><span onclick='1'>Tap</span>"
           "<div style='display:inline-block'><a href='/z'>Inline</a></div>");
    EXPECT_EQ(f.outline(), "- button \"Fixed\" [ref=e1]\n"
                           "- button \"More\" [ref=e2]\n"
                           "- button \"Folded\" [ref=e3]\n"
                           "- button \"Contents\" [ref=e4]\n"
                           "- clickable [ref=e5]\n"
                           "- clickable \"Tap\" [ref=e6]\n"
                           "- link \"Inline\" [ref=e7] -> /z\n");
}

TEST(PageTools, SnapshotKeepsToItsBudget) {
    PageFixture f;
    QByteArray article = "<title>Long</title><h1>Story</h1><button>Act</button>";
    for (int i = 0; i < 200; ++i)
        article += "<div>Sentence number " + QByteArray::number(i) + " of a long article about nothing.</div>";
    article += "<button>Act2</button>" + QByteArray(400, 'x');
    f.show(article);
    const QString full = f.outline(R"({"maxChars":200000})");
    EXPECT_TRUE(full.contains("- text: " + QString(299, 'x') + "\u2026\n"));
    const auto budgetOf = [&](const QByteArray& value) {
        const QString text = f.call("snapshot", "{\"maxChars\":" + value + "}");
        const QRegularExpressionMatch m = QRegularExpression("stay under (\\d+) characters").match(text);
        return m.hasMatch() ? m.captured(1) : QString("none");
    };
    EXPECT_EQ(budgetOf("1000"), "1000");
    EXPECT_EQ(budgetOf("500"), "1000");
    EXPECT_EQ(budgetOf("16000.9"), "none");
    EXPECT_EQ(budgetOf("1e9"), "none");
    EXPECT_EQ(budgetOf("\"nan\""), "none");
    const QString small = f.outline(R"({"maxChars":1000})");
    const int note = small.indexOf("\n\u2026 ");
    ASSERT_GT(note, 0);
    EXPECT_LE(note, 1000);
    EXPECT_TRUE(small.startsWith("- heading [level=1] \"Story\" [ref=e1]\n- button \"Act\" [ref=e2]\n"))
        << small.toStdString();
    const QRegularExpression textLine("^- text", QRegularExpression::MultilineOption);
    const int kept = int(small.left(note).count(textLine));
    EXPECT_TRUE(small.contains(QString::number(full.count(textLine) - kept) + " more lines left out to stay under 1000 characters."))
        << small.toStdString();
}

TEST(PageTools, ClickReportsWhatItDid) {
    PageFixture f;
    f.pages.pages["/next"] = "<title>Next</title>";
    f.show("<title>Clicks</title><a href='/next'>Go on</a><a href='#part'>Part</a>"
           "<button id=b ondblclick='window.dbl = event.detail' onclick='window.clicks=(window.clicks||0)+1'>Hit</button>"
           "<div id=cover style='position:fixed;inset:0' aria-label='Overlay'></div>");
    EXPECT_EQ(f.call("click", R"({"selector":"#b","double":true})"),
              "Clicked button \"Hit\" (note: div \"Overlay\" was on top of it)");
    EXPECT_EQ(f.js("[window.clicks, window.dbl]"), "[2,2]");
    f.js("document.getElementById('cover').remove()");
    const QString fragment = f.call("click", R"({"selector":"a[href='#part']"})");
    EXPECT_EQ(fragment, "Clicked a \"Part\"\nNow at " + BrowserController::summary(*f.tab));
    EXPECT_TRUE(f.tab->webView()->url().toString().endsWith("#part"));
    const QString link = f.call("click", R"({"selector":"a[href='/next']"})");
    EXPECT_TRUE(link.startsWith("Clicked a \"Go on\"\nNow at tab " + f.shortID(f.tab) + ": Next \u2014 "))
        << link.toStdString();
    EXPECT_EQ(f.call("click"), "error: Page script error: Error: Pass a ref from snapshot or a CSS selector.");
}

// The engine opens no window for a click no person made: a link meant for a
// new window loads in the tab, unless the page takes the click itself.
TEST(PageTools, LinksForNewWindowsLoadInTheTab) {
    PageFixture f;
    f.show("<title>Links</title><a id=np target=_blank href='/c' onclick='event.preventDefault(); window.kept=1'>Stay</a>"
           "<a id=nw target=_blank href='/b'>New</a><a id=kb target=Other href='/a'>Key</a>");
    EXPECT_EQ(f.call("click", R"({"selector":"#np"})"), "Clicked a \"Stay\"");
    EXPECT_EQ(f.js("window.kept"), "1");
    const QString clicked = f.call("click", R"({"selector":"#nw"})");
    EXPECT_EQ(clicked, "Clicked a \"New\" (it opens a new window; loaded it in this tab)\nNow at "
                           + BrowserController::summary(*f.tab));
    EXPECT_EQ(f.tab->title(), "Page B");
    EXPECT_EQ(f.controller.browsers().size(), 1);
    f.call("navigate", R"({"back":true})");
    ASSERT_EQ(f.tab->title(), "Links");
    const QString pressed = f.call("press", R"({"selector":"#kb","key":"Enter"})");
    EXPECT_EQ(pressed, "Pressed Enter on a \"Key\" (it opens a new window; loaded it in this tab)\nNow at "
                           + BrowserController::summary(*f.tab));
    EXPECT_EQ(f.tab->title(), "Page A");
}

TEST(PageTools, TypeFillsFieldsAndSelects) {
    PageFixture f;
    f.show("<title>Type</title><form onsubmit='event.preventDefault(); window.sent=1'><input id=in value=old></form>"
           "<input id=loose><select id=size><option>Small</option><option>Medium</option><option>Large</option></select>"
           "<div id=plain>x</div>");
    EXPECT_EQ(f.call("type", R"({"selector":"#in","text":"new"})"), "Typed into input \"new\"");
    EXPECT_EQ(f.call("type", R"({"selector":"#in","text":"er","clear":false})"), "Typed into input \"newer\"");
    EXPECT_EQ(f.js("document.getElementById('in').value"), "\"newer\"");
    EXPECT_EQ(f.call("type", R"({"selector":"#in","text":"x","submit":true})"),
              "Typed into input \"x\" and submitted the form");
    EXPECT_EQ(f.js("window.sent"), "1");
    EXPECT_EQ(f.call("type", R"({"selector":"#loose","text":"y","submit":true})"),
              "Typed into input \"y\" and pressed Enter");
    const std::pair<QByteArray, QString> picks[] = {{"Large", "Large"}, {"med", "Medium"}};
    for (const auto& [text, picked] : picks) {
        f.call("type", "{\"selector\":\"#size\",\"text\":\"" + text + "\"}");
        EXPECT_EQ(f.js("document.getElementById('size').selectedOptions[0].text"), "\"" + picked + "\"");
    }
    EXPECT_EQ(f.call("type", R"({"selector":"#size","text":"XL"})"),
              "error: Page script error: Error: No option \"XL\". Options: Small | Medium | Large");
    EXPECT_EQ(f.call("type", R"({"selector":"#plain","text":"z"})"),
              "error: Page script error: Error: div \"x\" isn't a text field.");
    EXPECT_EQ(f.call("type", R"({"selector":"#plain"})"), "error: Pass the text to type.");
}

// What a password field holds never reaches a report: the field goes by its
// label, placeholder or name.
TEST(PageTools, ReportsNeverNameAPasswordsValue) {
    PageFixture f;
    f.show("<title>Secret</title><label>Passphrase <input type=password id=a value=hunter2-a></label>"
           "<input type=PASSWORD id=b placeholder=Code value=hunter2-b>"
           "<input type=password id=c name=pin value=hunter2-c><input type=password id=d value=hunter2-d>");
    const std::pair<const char*, QString> fields[] = {
        {"#a", "input \"Passphrase\""}, {"#b", "input \"Code\""}, {"#c", "input \"pin\""}, {"#d", "input"}};
    for (const auto& [selector, called] : fields) {
        const QByteArray at = QByteArray("\"selector\":\"") + selector + "\"";
        EXPECT_EQ(f.call("click", "{" + at + "}"), "Clicked " + called);
        EXPECT_EQ(f.call("press", "{" + at + ",\"key\":\"x\"}"), "Pressed x on " + called);
        EXPECT_EQ(f.call("type", "{" + at + ",\"text\":\"hunter3\"}"), "Typed into " + called);
    }
    EXPECT_FALSE(f.call("snapshot").contains("hunter"));
}

TEST(PageTools, PressSendsKeysAndDefaultActions) {
    PageFixture f;
    f.show("<title>Keys</title><div style='height:5000px'>"
           "<input id=a><button id=fixed style='position:fixed;top:0;right:0'>Fixed</button>"
           "<input id=c onkeydown='if (event.key===\"Enter\") event.preventDefault()'><span id=out>s</span></div>"
           "<script>addEventListener('keydown', e => window.last = [e.key, e.code, e.keyCode, e.metaKey])</script>");
    EXPECT_EQ(f.call("press", R"({"key":"Shift+Tab","selector":"#out"})"),
              "Pressed Shift+Tab on span \"s\" (focus moved to button \"Fixed\")");
    EXPECT_EQ(f.call("press", R"({"key":"Tab"})"), "Pressed Tab on button \"Fixed\" (focus moved to input)");
    EXPECT_EQ(f.call("press", R"({"key":"esc","selector":"#a"})"), "Pressed esc on input");
    EXPECT_EQ(f.js("window.last"), R"(["Escape","Escape",27,false])");
    EXPECT_EQ(f.call("press", R"({"key":"Meta+a","selector":"#a"})"), "Pressed Meta+a on input");
    EXPECT_EQ(f.js("[window.last, document.getElementById('a').value]"), R"([["a","KeyA",65,true],""])");
    EXPECT_EQ(f.call("press", R"({"key":"b","selector":"#a"})"), "Pressed b on input \"b\"");
    EXPECT_EQ(f.call("press", R"({"key":"Enter","selector":"#c"})"), "Pressed Enter on input (the page handled it)");
    f.js("document.activeElement.blur()");
    EXPECT_EQ(f.call("press", R"({"key":"PageDown"})"), "Pressed PageDown on body \"Fixed s\"");
    EXPECT_EQ(f.js("scrollY === Math.round(innerHeight * 0.85) || scrollY === innerHeight * 0.85"), "true");
    EXPECT_EQ(f.call("press"), "error: Pass a key, like Enter, Escape, ArrowDown or Shift+Tab.");
}

TEST(PageTools, ScrollMovesThePageOrAnElement) {
    PageFixture f;
    QByteArray items;
    for (int i = 1; i <= 20; ++i)
        items += "<div role=option style='height:50px'>Item " + QByteArray::number(i) + "</div>";
    f.show("<title>Scroll</title><div style='height:3000px'></div>"
           "<div id=box role=listbox aria-label=Items style='height:100px;overflow:auto'>" + items + "</div>"
           "<div style='height:3000px'></div>");
    const QString room = f.js("document.scrollingElement.scrollHeight - innerHeight");
    EXPECT_EQ(f.call("scroll"), "Scrolled by 0, 0. Page is at 0 of " + room + ".");
    ASSERT_TRUE(f.outline().startsWith("- listbox \"Items\" [ref=e1]\n"));
    // Only a ref: the element comes into view, centred; the page says where it went.
    const QString into = f.call("scroll", R"({"ref":"e1"})");
    const QString top = f.js("Math.round(scrollY)");
    EXPECT_GT(top.toInt(), 2000);
    EXPECT_EQ(into, "Scrolled div \"Items\" into view. Page is at " + top + ".");
    EXPECT_EQ(f.js("(r => Math.abs(r.top + r.height / 2 - innerHeight / 2) <= 1)(box.getBoundingClientRect())"), "true");
    // A ref and an amount: the element scrolls inside, the page stays.
    EXPECT_EQ(f.call("scroll", R"({"ref":"e1","dy":200})"), "Scrolled by 0, 200. div \"Items\" is at 200 of 900.");
    EXPECT_EQ(f.js("[box.scrollTop, Math.round(scrollY)]"), "[200," + top + "]");
    // Neither: the page, from where it is now; amounts written as JavaScript writes them.
    EXPECT_EQ(f.call("scroll"), "Scrolled by 0, 0. Page is at " + top + " of " + room + ".");
    const QString back = f.call("scroll", R"({"dy":-120.5})");
    EXPECT_EQ(back, "Scrolled by 0, -120.5. Page is at " + f.js("Math.round(scrollY)") + " of " + room + ".");
    EXPECT_LT(f.js("scrollY").toDouble(), top.toDouble());
    EXPECT_EQ(f.call("scroll", R"({"selector":"#nothing"})"),
              "error: Page script error: Error: Nothing on the page matches #nothing");
}

TEST(PageTools, WaitPollsForTextAndElements) {
    PageFixture f;
    f.show("<title>Wait</title><p>Ready</p><p id=spin>Spinner</p><div id=later style='display:none'>Later</div>"
           "");
    // Text already there is found by the first look; the time is what that
    // look took, which a busy machine stretches.
    const QString ready = f.call("wait", R"({"text":"Ready"})");
    const QRegularExpressionMatch first = QRegularExpression("^Found text \"Ready\" after (\\d+\\.\\d)s$").match(ready);
    ASSERT_TRUE(first.hasMatch()) << ready.toStdString();
    EXPECT_LT(first.captured(1).toDouble(), 1.4);
    f.js("setTimeout(() => document.body.insertAdjacentHTML('beforeend', '<p>Arrived</p>'), 1500), 1");
    const QString arrived = f.call("wait", R"({"text":"Arrived"})");
    const QRegularExpressionMatch found = QRegularExpression("^Found text \"Arrived\" after (\\d+\\.\\d)s$").match(arrived);
    ASSERT_TRUE(found.hasMatch()) << arrived.toStdString();
    EXPECT_GE(found.captured(1).toDouble(), 1.4);
    EXPECT_LT(found.captured(1).toDouble(), 3.0);
    const QString summary = BrowserController::summary(*f.tab);
    EXPECT_EQ(f.call("wait", R"({"selector":"#later","timeout":0})"),
              "error: Timed out after 0s waiting for selector #later to appear on " + summary);
    EXPECT_EQ(f.call("wait", R"({"text":"Ready","selector":"[[bad","timeout":0.5})"),
              "error: Timed out after 0s waiting for text \"Ready\" and selector [[bad to appear on " + summary);
    f.js("setTimeout(() => { document.getElementById('later').style.display = ''; "
         "document.getElementById('spin').remove() }, 300), 1");
    EXPECT_TRUE(f.call("wait", R"({"selector":"#later","timeout":"nan"})").startsWith("Found selector #later after "));
    EXPECT_TRUE(f.call("wait", R"({"selector":"#spin","gone":true})").startsWith("Gone selector #spin after "));
    EXPECT_EQ(f.call("wait"), "Loaded " + summary);
    // 45 s is held to 30: on a clock that runs 7 s on at every look, the
    // wait ends at its first look past 30 s, well before 45.
    std::chrono::seconds ahead{0};
    f.controller.setSteadyClock([&] {
        ahead += std::chrono::seconds(7);
        return std::chrono::steady_clock::now() + ahead;
    });
    EXPECT_EQ(f.call("wait", R"({"text":"Never","timeout":45})"),
              "error: Timed out after 30s waiting for text \"Never\" to appear on " + summary);
    EXPECT_LT(ahead, std::chrono::seconds(45));
    f.controller.setSteadyClock([] { return std::chrono::steady_clock::now(); });
    f.pages.stall("/slow");
    f.call("navigate", R"({"url":")" + f.pages.url("/slow").toString().toUtf8() + R"(","timeout":0.1})");
    EXPECT_TRUE(f.call("wait", R"({"timeout":0.2})").startsWith("Still loading after 0s: "));
}

TEST(PageTools, EvaluateReturnsJson) {
    PageFixture f;
    f.show("<title>Eval</title><body id=main>body text</body>");
    const std::pair<QString, QString> cases[] = {
        {"document.title", "\"Eval\""},
        {"1 + 1", "2"},
        {"const a = 1; return a * 2", "2"},
        {"return", "undefined"},
        {"6 * 7 // the answer", "42"},
        {"await Promise.resolve(5)", "5"},
        {"   ", "undefined"},
        {"(() => { const o = {}; o.self = o; return o })()", R"({"self":"[circular]"})"},
        {"(() => { const o = {a: 1}; return [o, o] })()", R"([{"a":1},"[circular]"])"},
        {"function foo() {}; return foo", "\"[function foo]\""},
        {"() => 1", "\"[function anonymous]\""},
        {"10n", "\"10\""},
        {"Promise.reject(new Error('no'))", "error: Page script error: Error: no"},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(f.js(code), expected) << code.toStdString();
    EXPECT_TRUE(f.js("document.body").startsWith("\"<body#main> <body id=\\\"main\\\">body text"));
    EXPECT_TRUE(f.js("new Error('boom')").startsWith("\"Error: boom\\n    at "));
    // Code that ran and threw a syntax error runs once, not again as a body.
    EXPECT_TRUE(f.js("(window.n = (window.n || 0) + 1, JSON.parse('{'))")
                    .startsWith("error: Page script error: SyntaxError"));
    EXPECT_EQ(f.js("window.n"), "1");
    EXPECT_TRUE(f.js("document.querySelector('[[bad')").startsWith("error: Page script error: SyntaxError"));
    const QString cut = f.js("'e\\u0301'.repeat(60000)");
    EXPECT_EQ(cut, "\"" + QString("e\u0301").repeated(49999) + "\u2026 (cut at 50000 characters)");
    EXPECT_EQ(f.js("'a'.repeat(60000)").size(), 50000 + 27);
}

TEST(PageTools, EvaluateWantsCodeBeforeATab) {
    Fixture f;
    EXPECT_EQ(f.call("evaluate", R"({"expression":""})"),
              "error: Pass an expression (or a function body that returns something).");
}

TEST(PageTools, ConsoleShowsTheRecord) {
    PageFixture f;
    f.show("<title>Log</title>");
    BrowserConsole* record = f.tab->console();
    record->clear();
    record->setClock([] { return QDateTime(QDate(2024, 5, 1), QTime(14, 3, 7)); });
    for (int i = 1; i <= 350; ++i)
        record->append(i % 50 == 0 ? "warn" : "log", "m" + QString::number(i));
    const QString summary = BrowserController::summary(*f.tab);
    const auto lineCount = [&](const QByteArray& arguments) { return f.call("console", arguments).count('\n') + 1; };
    const QString latest = f.call("console");
    EXPECT_TRUE(latest.startsWith("(250 earlier messages not shown)\n[14:03:07] log: m301\n"));
    EXPECT_TRUE(latest.endsWith("[14:03:07] log: m349\n[14:03:07] warn: m350"));
    EXPECT_EQ(lineCount(R"({"limit":300})"), 300);
    for (const char* one : {"0", "-1", "1.5"})
        EXPECT_EQ(f.call("console", "{\"limit\":" + QByteArray(one) + ",\"level\":\"log\"}"),
                  "(293 earlier messages not shown)\n[14:03:07] log: m349") << one;
    EXPECT_EQ(lineCount(R"({"limit":1000})"), 300);
    EXPECT_EQ(lineCount(R"({"limit":"nan"})"), 51);
    EXPECT_EQ(f.call("console", R"({"level":"WARNING","limit":2})"),
              "(4 earlier messages not shown)\n[14:03:07] warn: m300\n[14:03:07] warn: m350");
    EXPECT_EQ(f.call("console", R"({"level":"warn","limit":1})"), "(5 earlier messages not shown)\n[14:03:07] warn: m350");
    EXPECT_EQ(f.call("console", R"({"level":"fatal"})"), "No console messages at level fatal in " + summary + ".");
    EXPECT_EQ(f.call("console", R"({"level":"warn","clear":true,"limit":1})").count('\n'), 1);
    EXPECT_EQ(f.call("console"), "No console messages in " + summary + ".");
}

TEST(PageTools, ActionReportsNameElementsByWhatTheyShow) {
    PageFixture f;
    f.show("<title>Names</title><div style='height:3000px'></div><div id=m>BOTTOM-MARKER</div>"
           "<label>Name <input id=n></label><input id=p placeholder='Find'>"
           "<select id=size><option>Small</option><option>Large</option></select>"
           "<button id=b aria-label='Close dialog'>x</button><div id=t title='Tip'></div>");
    const QString scrolled = f.call("scroll", R"({"selector":"#m"})");
    EXPECT_EQ(scrolled, "Scrolled div \"BOTTOM-MARKER\" into view. Page is at " + f.js("Math.round(scrollY)") + ".");
    // A labelled field reports what it holds now, not its label.
    EXPECT_EQ(f.call("type", R"({"selector":"#n","text":"Ada"})"), "Typed into input \"Ada\"");
    EXPECT_EQ(f.call("type", R"({"selector":"#size","text":"Large"})"),
              "Typed into select \"" + f.js("document.getElementById('size').innerText").mid(1).chopped(1)
                  .replace("\\n", " ") + "\"");
    EXPECT_EQ(f.call("press", R"({"key":"a","selector":"#p"})"), "Pressed a on input \"a\"");
    EXPECT_EQ(f.call("click", R"({"selector":"#b"})"), "Clicked button \"Close dialog\"");
    EXPECT_EQ(f.call("scroll", R"({"selector":"#t"})").section(' ', 0, 2), "Scrolled div \"Tip\"");
    // The outline keeps naming by role.
    EXPECT_TRUE(f.call("snapshot").contains("- textbox \"Name\""));
}

// What the agent's code leaves behind runs as code the page did not load:
// the engine tells the page its errors as "Script error." only, and its
// rejections not at all. The record has them with their messages, once.
TEST(PageTools, ErrorsOfCallbacksTheAgentsCodeLeftAreRecorded) {
    PageFixture f;
    f.show("<title>Left</title><script>window.errors = []; addEventListener('error', e => errors.push(e.message));"
           "Promise.reject(42);</script>");
    ASSERT_TRUE(test::waitFor([&] { return !f.tab->console()->entries().isEmpty(); }, 30000));
    EXPECT_EQ(f.js("setTimeout(() => { throw new Error('late') }); Promise.reject(new Error('now'));"
                   " setTimeout(() => Promise.reject(7)); (async () => { await 0; null.x })();"
                   " document.body.insertAdjacentHTML('beforeend',"
                   " '<iframe srcdoc=\"<script>Promise.reject(5)</script>\"></iframe>'); return 1"),
              "1");
    const QStringList wanted = {"error|Unhandled promise rejection: 42", "error|Uncaught Error: late",
                                "error|Unhandled promise rejection: Error: now",
                                "error|Unhandled promise rejection: 7"};
    QStringList texts;
    const auto record = [&] {
        texts.clear();
        for (const auto& e : f.tab->console()->entries())
            texts << e.level + u'|' + e.text;
        return texts;
    };
    ASSERT_TRUE(test::waitFor([&] { return record().size() >= 5; }, 30000)) << record().join("\n").toStdString();
    // Anything late would show by the time the page answers again.
    f.js("new Promise(r => setTimeout(r, 200))");
    record();
    for (const QString& one : wanted)
        EXPECT_EQ(texts.count(one), 1) << one.toStdString() << "\n" << texts.join("\n").toStdString();
    EXPECT_EQ(texts.filter(QRegularExpression("^error\\|Unhandled promise rejection: TypeError: Cannot read prop")).size(), 1)
        << texts.join("\n").toStdString();
    EXPECT_EQ(texts.size(), 5) << texts.join("\n").toStdString();
    EXPECT_FALSE(texts.join("\n").contains("Script error")) << texts.join("\n").toStdString();
}

TEST(PageTools, EvaluateSettlesTheFormOutOfThePagesSight) {
    PageFixture f;
    f.show("<title>Quiet</title><script>window.errors = 0; addEventListener('error', () => errors++);"
           "var added = 0, removed = 0, add = EventTarget.prototype.addEventListener,"
           " remove = EventTarget.prototype.removeEventListener;"
           "EventTarget.prototype.addEventListener = function (t, ...r) { if (t === 'pagehide') added++;"
           " return add.call(this, t, ...r) };"
           "EventTarget.prototype.removeEventListener = function (t, ...r) { if (t === 'pagehide') removed++;"
           " return remove.call(this, t, ...r) };</script>");
    f.tab->console()->clear();
    EXPECT_EQ(f.js("let b = 2; return b"), "2");
    EXPECT_TRUE(f.js("1 +").startsWith("error: Page script error: SyntaxError")) << f.js("1 +").toStdString();
    EXPECT_EQ(f.js("window.errors"), "0");
    EXPECT_EQ(f.call("console"), "No console messages in " + BrowserController::summary(*f.tab) + ".");
    // Each call takes back the listener it set for the page going away;
    // only the running call's own is still there.
    EXPECT_EQ(f.js("added - removed"), "1");
    // Nothing of the outline stays on the page after a snapshot.
    f.call("snapshot");
    EXPECT_EQ(f.js("Object.getOwnPropertyNames(window).filter(n => /^__kestro/.test(n) && n !== '__kestroRefs'"
                   " && n !== '__kestroConsole' && n !== '__kestroPost')"),
              "[]");
}

TEST(PageTools, WhatLeavesThePageIsCutThere) {
    PageFixture f;
    f.show("<title>Big</title>");
    qsizetype longest = 0, longestResult = 0;
    QObject::connect(f.tab, &BrowserTab::pageConsoleMessage, f.tab,
                     [&](const QString& message) { longest = std::max(longest, message.size()); });
    QObject::connect(f.tab, &BrowserTab::scriptResultPosted, f.tab,
                     [&](const QByteArray& json) { longestResult = std::max(longestResult, json.size()); });
    // Each far longer than any cut.
    f.js("console.log('x'.repeat(2e6)); 0");
    ASSERT_TRUE(test::waitFor([&] {
        const auto& entries = f.tab->console()->entries();
        return !entries.isEmpty() && entries.last().text.startsWith("xxx");
    }, 30000));
    EXPECT_EQ(f.tab->console()->entries().last().text.size(), BrowserConsole::kLongestText);
    const QString big = f.js("'a'.repeat(2e6)");
    EXPECT_TRUE(big.endsWith("\u2026 (cut at 50000 characters)"));
    EXPECT_EQ(big.size(), 50000 + 27);
    EXPECT_LE(longestResult, 6 * BrowserConsole::kLongestResult + 1024);
    // A frame's own message comes through cut too.
    f.js("document.body.insertAdjacentHTML('beforeend', "
         "'<iframe srcdoc=\"<script>console.log(`f`.repeat(2e6))</script>\"></iframe>'); 0");
    EXPECT_TRUE(test::waitFor([&] { return longest >= BrowserConsole::kLongestMessage; }, 30000));
    EXPECT_EQ(longest, BrowserConsole::kLongestMessage);

    // What the engine itself reports (an uncaught error's message, a
    // worker's output), which no script of ours can cut inside the page,
    // is cut as it arrives; a forged outcome longer than any of ours is
    // dropped unread.
    longest = 0;
    f.js("setTimeout(() => { throw new Error('g'.repeat(2e6)) }); 0");
    EXPECT_TRUE(test::waitFor([&] { return longest >= BrowserConsole::kLongestMessage; }, 30000));
    EXPECT_EQ(longest, BrowserConsole::kLongestMessage);
    longestResult = 0;
    bool forged = false;
    QObject::connect(f.tab, &BrowserTab::scriptResultPosted, f.tab,
                     [&](const QByteArray& json) { forged = forged || json.isEmpty(); });
    f.js("new Worker(URL.createObjectURL(new Blob(["
         "'console.log(`\\\\u0001kestroResult\\\\u0001` + `r`.repeat(6e6))']))); 0");
    EXPECT_TRUE(test::waitFor([&] { return forged; }, 30000));
    EXPECT_LE(longestResult, 6 * BrowserConsole::kLongestResult + 1024);
}

// Tabs of one site share the process that draws them, so a script that
// holds it ends it for all of them: the tab whose script it was loads again,
// the others show their failure, answer at once and load on Try Again.
TEST(PageTools, AHungScriptLeavesTheOtherTabsOfItsSiteUsable) {
    Fixture f;
    BrowserTab* a = f.openLoaded("/a");
    BrowserTab* b = f.openLoaded("/b");
    BrowserTab* c = f.openLoaded("/c");
    const auto pid = [](BrowserTab* tab) { return tab->webView()->renderProcessPid(); };
    ASSERT_EQ(pid(a), pid(b));
    ASSERT_EQ(pid(c), pid(b));
    const auto on = [&](BrowserTab* tab, const QString& code) {
        return QJsonDocument(QJsonObject{{"expression", code}, {"tab", f.shortID(tab)}}).toJson();
    };
    f.controller.setLongestScript(std::chrono::milliseconds(1000));
    EXPECT_EQ(f.call("evaluate", on(b, "while (true) {}")),
              "error: The page script didn\u2019t finish within 1s and the page stopped answering, so it was "
              "loaded again.");
    // With the longest wait back at 30 s, a call that hung would say so.
    f.controller.setLongestScript(std::chrono::milliseconds(30000));
    EXPECT_EQ(f.call("evaluate", on(b, "document.title")), "\"Page B\"");
    EXPECT_TRUE(b->errorMessage().isEmpty());

    const QString gone = "error: The process that showed the page ended, so the page is gone. Load it again with "
                         "navigate and reload: true.";
    for (BrowserTab* other : {a, c}) {
        ASSERT_TRUE(test::waitFor([&] { return other->rendererEnded(); }, 30000));
        EXPECT_EQ(other->errorMessage(), "The process that showed this page ended.");
        EXPECT_FALSE(other->isLoading());
        EXPECT_EQ(f.call("evaluate", on(other, "document.title")), gone);
        EXPECT_EQ(f.call("snapshot", on(other, "")), gone);
        EXPECT_EQ(f.call("screenshot", on(other, "")), gone);
        EXPECT_TRUE(f.call("tabs").contains(f.shortID(other)));
    }
    // Try Again, and the agent's reload, bring the pages back.
    stopOrReload(*a);
    EXPECT_EQ(f.call("evaluate", on(a, "document.title")), "\"Page A\"");
    EXPECT_TRUE(a->errorMessage().isEmpty());
    const QString reloaded =
        f.call("navigate", QJsonDocument(QJsonObject{{"reload", true}, {"tab", f.shortID(c)}}).toJson());
    EXPECT_EQ(reloaded, "Now at " + BrowserController::summary(*c));
    EXPECT_FALSE(reloaded.contains("failed"));
    EXPECT_FALSE(c->rendererEnded());
    EXPECT_EQ(f.call("evaluate", on(c, "document.title")), "\"Page C\"");
}

TEST(PageTools, APageScriptThatNeverEndsTimesOut) {
    PageFixture f;
    f.show("<title>Stuck</title>");
    f.controller.setLongestScript(std::chrono::milliseconds(1000));
    f.js("window.kept = 1");
    // Each answered well within a limit of the test's own, however late a
    // busy machine runs the deadline: a call that hangs ends the test.
    const auto within = [&](const QString& code) {
        return f.callWithin(std::chrono::seconds(90), "evaluate",
                            QJsonDocument(QJsonObject{{"expression", code}}).toJson());
    };
    // Waiting on something that never comes leaves the page as it was.
    ASSERT_EQ(within("new Promise(() => {})"), "error: The page script didn\u2019t finish within 1s.");
    EXPECT_EQ(f.js("window.kept"), "1");
    // A script that never yields holds the page: it is loaded again.
    ASSERT_EQ(within("while (true) {}"),
              "error: The page script didn\u2019t finish within 1s and the page stopped answering, so it was "
              "loaded again.");
    EXPECT_TRUE(test::waitFor([&] { return f.js("document.title") == "\"Stuck\""; }, 30000));
    EXPECT_EQ(f.js("window.kept"), "undefined");
    EXPECT_TRUE(f.call("snapshot").startsWith("Tab "));
}

// A page that a script of its own holds answers no tool: each call says so
// within moments, not after the longest a script may take, and names the
// way out, which works. A page that only loads slowly is not taken for one.
TEST(PageTools, APageItsOwnScriptHoldsIsSaidToBeNotResponding) {
    Fixture f;
    // Held once a session: the page loaded again answers.
    f.pages.pages["/hang"] = "<title>Hang</title><script>"
                             "if (!sessionStorage.held) {"
                             "  sessionStorage.held = 1;"
                             "  setTimeout(() => { document.title = 'Held'; while (true) {} }, 200);"
                             "}</script>";
    f.pages.pages["/slow"] = "<title>Slow</title>";
    f.pages.delay("/slow", std::chrono::seconds(10));
    BrowserTab* tab = f.openLoaded("/hang");
    ASSERT_TRUE(test::waitFor([&] { return tab->title() == "Held"; }, 30000));
    f.controller.setLongestScript(std::chrono::minutes(3));

    const QString held = "error: The page is not responding: a script on it keeps it busy and it answers nothing. "
                         "Load it again with navigate and reload: true (which ends the script), or navigate to "
                         "another address.";
    for (const char* tool : {"snapshot", "evaluate", "click", "wait"}) {
        SCOPED_TRACE(tool);
        const QByteArray arguments = QByteArray(tool) == "evaluate" ? R"({"expression":"1"})"
                                     : QByteArray(tool) == "wait"   ? R"({"text":"x","timeout":30})"
                                                                    : R"({"selector":"body"})";
        EXPECT_EQ(f.callWithin(std::chrono::seconds(90), tool, arguments), held);
    }
    EXPECT_TRUE(tab->isUnresponsive());

    const QString reloaded = f.call("navigate", R"({"reload":true})");
    EXPECT_TRUE(reloaded.startsWith("Now at tab " + f.shortID(tab) + ": Hang")) << reloaded.toStdString();
    EXPECT_EQ(f.call("evaluate", R"({"expression":"document.title"})"), "\"Hang\"");
    EXPECT_FALSE(tab->isUnresponsive());

    // A load that takes its time, and a call to the page meanwhile.
    // An answer that comes after the test gave up still has somewhere to go.
    const auto navigated = std::make_shared<std::optional<QString>>();
    const QJsonObject slow{{"url", f.pages.url("/slow").toString()}, {"timeout", 30}};
    QCoro::connect(f.controller.run("navigate", slow), &f.controller,
                   [navigated](const ToolOutput& output) { *navigated = outcome(output); });
    EXPECT_EQ(f.call("evaluate", R"({"expression":"1 + 1"})"), "2");
    ASSERT_TRUE(test::waitFor([&] { return navigated->has_value(); }, 60000));
    const QString answer = navigated->value();
    EXPECT_EQ(answer, "Now at " + BrowserController::summary(*tab));
    EXPECT_TRUE(answer.contains(": Slow \u2014 ")) << answer.toStdString();
    EXPECT_FALSE(tab->isUnresponsive());
}

namespace {

// A page with the console hook and none of the tab's side: what crosses out
// of it, as it comes.
class HookedPage : public QWebEnginePage {
public:
    HookedPage() {
        BrowserConsole console;
        console.attach(this);
    }
    QStringList messages;
    qsizetype longest = 0;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (BrowserConsole::scriptResult(message) || message.contains(u"kestroConsole"))
            return;
        messages << message.left(80);
        longest = std::max(longest, message.size());
    }
};

} // namespace

// Every console function that prints, in the page, in a frame and in a
// context made from the console, hands the engine a cut text, and still
// does what it did: an assertion that holds prints nothing, a counter counts.
TEST(PageTools, EveryConsoleFunctionThatPrintsIsCutInThePage) {
    HookedPage page;
    page.setHtml("<title>Hooked</title>", QUrl("http://127.0.0.1/"));
    ASSERT_TRUE(test::waitFor([&] { return page.title() == "Hooked"; }, 30000));
    const QStringList printing = {
        "console.assert(false, 'g'.repeat(2e6))", "console.dir('g'.repeat(2e6))", "console.dirxml('g'.repeat(2e6))",
        "console.table(['g'.repeat(2e6)])", "console.trace('g'.repeat(2e6))", "console.group('g'.repeat(2e6))",
        "console.groupCollapsed('g'.repeat(2e6))", "console.count('g'.repeat(2e6))",
        "console.timeLog('g'.repeat(2e6), 'g'.repeat(2e6))", "console.context('c').warn('g'.repeat(2e6))",
        "console.log('g'.repeat(2e6))"};
    for (const QString& call : printing) {
        for (const bool frame : {false, true}) {
            const QString code = frame ? "document.body.insertAdjacentHTML('beforeend', '<iframe srcdoc=\"<script>"
                                             + QString(call).replace('\'', '`') + "</script>\"></iframe>')"
                                       : call;
            page.messages.clear();
            page.longest = 0;
            page.runJavaScript(code);
            EXPECT_TRUE(test::waitFor([&] { return !page.messages.isEmpty(); }, 30000)) << code.toStdString();
            // A label and a text, each cut, and what the engine adds.
            EXPECT_LT(page.longest, 2 * BrowserConsole::kLongestMessage + 100) << code.toStdString();
        }
    }
    page.messages.clear();
    page.runJavaScript("console.assert(true, 'held'); console.count('n'); console.count('n'); console.assert(false)");
    EXPECT_TRUE(test::waitFor([&] { return page.messages.size() >= 3; }, 30000));
    EXPECT_EQ(page.messages, QStringList({"n: 1", "n: 2", "console.assert"}));
}
