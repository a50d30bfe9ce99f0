#include "files/SyntaxHighlighter.h"
#include "support/TestSupport.h"

#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

QString kindName(TokenKind kind) {
    static const char* names[] = {"heading", "keyword", "type", "function", "string", "number", "comment", "property",
                                  "tag", "strong", "emphasis", "code", "link", "quote", "marker"};
    QString name = QString::fromLatin1(names[kind.kind]);
    if (kind.kind == TokenKind::heading)
        name += QString::number(kind.level);
    return name;
}

// Each token as "kind@location:text", so a table states exact ranges.
QStringList described(const QString& text, Language language) {
    QStringList out;
    for (const SyntaxToken& t : SyntaxHighlighter::tokens(text, language))
        out << kindName(t.kind) + u'@' + QString::number(t.range.location) + u':' +
                   text.mid(t.range.location, t.range.length);
    return out;
}

struct Case {
    Language language;
    const char* text;
    QStringList expected;
};

} // namespace

TEST(SyntaxHighlighter, CodeTable) {
    const Case cases[] = {
        // Rule order: an uppercase word before "(" is a type; Self is a keyword.
        {Language::swift, "Foo(x) Self @MainActor #if bar ()",
         {"type@0:Foo", "keyword@7:Self", "keyword@12:@MainActor", "keyword@23:#if", "function@27:bar"}},
        {Language::swift, "let s = \"a // b\" /* it's */ 1",
         {"keyword@0:let", "string@8:\"a // b\"", "comment@17:/* it's */", "number@28:1"}},
        {Language::swift, "x /* open\nnever closed", {"comment@2:/* open\nnever closed"}},
        {Language::swift, "\"\"\"\nmulti\n", {"string@0:\"\"\"\nmulti\n"}},
        // A one-line string must close on its line.
        {Language::swift, "\"abcd\nfoo()", {"function@6:foo"}},
        {Language::python, "print (x)\nprint\n(x)", {"function@0:print"}},
        {Language::python, "def f(): # it's\n  s = 'a#b'",
         {"keyword@0:def", "function@4:f", "comment@9:# it's", "string@22:'a#b'"}},
        {Language::python, "'''doc", {"string@0:'''doc"}},
        {Language::ruby, "x = 1 # note", {"number@4:1", "comment@6:# note"}},
        {Language::cFamily, "#include <a.h>\nint main() { return NULL; }",
         {"keyword@0:#include", "keyword@15:int", "function@19:main", "keyword@28:return", "number@35:NULL"}},
        {Language::json, "{\"key\" : \"v\", \"n\": [true, false, null, 2]}",
         {"property@1:\"key\"", "string@9:\"v\"", "property@14:\"n\"", "number@20:true", "number@26:false",
          "number@33:null", "number@39:2"}},
        {Language::shell, "echo $HOME ${PATH} $1 $#", {"property@5:$HOME", "property@11:${PATH}", "property@19:$1",
                                                     "comment@23:#"}},
        {Language::yaml, "- name: x\nok: yes\nz: off", {"property@2:name", "property@10:ok", "number@14:yes",
                                                        "property@18:z", "number@21:off"}},
        {Language::config, "[server]\nport = 80", {"keyword@0:[server]", "property@9:port", "number@16:80"}},
        {Language::html, "<div class=\"a\">2 x</div>",
         {"tag@1:div", "property@5:class", "string@11:\"a\"", "tag@20:div"}},
        {Language::css, "#main {\ncolor: red;\n}\na::before { x: rgb(1) }",
         {"keyword@0:#main", "property@8:color", "function@37:rgb", "number@41:1"}},
        {Language::go, "x := 0x1F + 1_000 + 3.5e-2 + x2 + 2x",
         {"number@5:0x1F", "number@12:1_000", "number@20:3.5e-2", "number@34:2"}},
        {Language::rust, "fn main() { let v = Vec::new(); }",
         {"keyword@0:fn", "function@3:main", "keyword@12:let", "type@20:Vec", "function@25:new"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(described(QString::fromUtf8(c.text), c.language), c.expected) << c.text;
}

TEST(SyntaxHighlighter, MarkdownTable) {
    const Case cases[] = {
        {Language::markdown, "# Title", {"heading1@0:# Title"}},
        {Language::markdown, "####### x\n#Title", {"marker@10:#Title"}},
        {Language::markdown, "## A `b` c\n> q `x`", {"code@5:`b`", "code@15:`x`"}},
        {Language::markdown, "snake_case_name __init__ **bold**", {"strong@16:__init__", "strong@25:**bold**"}},
        {Language::markdown, "---\n- [x] done", {"comment@0:---", "marker@4:- [x] "}},
        {Language::markdown, "*a* _b_ [t](u) [[w]] <https://x.y> https://a.b/c",
         {"emphasis@0:*a*", "emphasis@4:_b_", "link@8:[t](u)", "link@15:[[w]]", "link@21:<https://x.y>",
          "link@35:https://a.b/c"}},
        {Language::markdown, "```js\nlet x = 1\n```\n> quote", {"code@0:```js\nlet x = 1\n```", "quote@20:> quote"}},
        {Language::markdown, "~~~\nopen fence", {"code@0:~~~\nopen fence"}},
        {Language::markdown, "  1) [ ] task", {"marker@0:  1) [ ] "}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(described(QString::fromUtf8(c.text), c.language), c.expected) << c.text;
}

TEST(SyntaxHighlighter, LanguagesWithoutGrammarAndEmptyText) {
    EXPECT_TRUE(SyntaxHighlighter::tokens(u"let x = 1", Language::text).isEmpty());
    EXPECT_TRUE(SyntaxHighlighter::tokens(u"let x = 1", Language::plain).isEmpty());
    for (Language language : Language::allCases())
        EXPECT_TRUE(SyntaxHighlighter::tokens(u"", language).isEmpty()) << language.rawValue().toStdString();
    const QString js = QStringLiteral("const a = `x\ny` // c\nfoo(NaN)");
    EXPECT_EQ(SyntaxHighlighter::tokens(js, Language::javascript), SyntaxHighlighter::tokens(js, Language::typescript));
    EXPECT_FALSE(SyntaxHighlighter::tokens(js, Language::javascript).isEmpty());
    EXPECT_EQ(Grammars::words(u"  a\tb\n\nc  "), (QSet<QString>{"a", "b", "c"}));
}

// UTF-16 offsets: characters outside the basic plane count two.
TEST(SyntaxHighlighter, OffsetsAreUtf16) {
    EXPECT_EQ(described(QString::fromUtf8("\"😀\" x(1)"), Language::swift),
              (QStringList{"string@0:\"😀\"", "function@5:x", "number@7:1"}));
}

TEST(SyntaxHighlighter, SameTokensFromSeveralThreads) {
    QString code;
    QString markdown;
    for (int i = 0; i < 300; ++i) {
        code += QStringLiteral("func f%1(x: Int) -> String { return \"v\\(x)\" } // %1\n").arg(i);
        markdown += QStringLiteral("## Part %1\n- [x] **done** with `code` and _this_\n").arg(i);
    }
    const auto expectedCode = SyntaxHighlighter::tokens(code, Language::swift);
    const auto expectedMarkdown = SyntaxHighlighter::tokens(markdown, Language::markdown);
    QList<QFuture<bool>> runs;
    for (int t = 0; t < 4; ++t)
        runs << QtConcurrent::run([&] {
            bool same = true;
            for (int i = 0; i < 10; ++i)
                same = same && SyntaxHighlighter::tokens(code, Language::swift) == expectedCode &&
                       SyntaxHighlighter::tokens(markdown, Language::markdown) == expectedMarkdown;
            return same;
        });
    for (auto& run : runs)
        EXPECT_TRUE(run.result());
}
