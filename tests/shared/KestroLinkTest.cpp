#include "shared/KestroLink.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace kestro;

namespace {
// FullyEncoded keeps the percent escapes in the text; other formats may show some of them decoded.
QString written(const KestroLink& link) { return link.url().toString(QUrl::FullyEncoded); }
std::optional<KestroLink> parsed(const QString& text) { return KestroLink::parse(QUrl(text)); }
const QUuid kSession = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
} // namespace

TEST(KestroLink, WritesEachKindWithItsMembersInOrder) {
    EXPECT_EQ(written(KestroLink::open("/tmp/My Projects/a&b=c+d")),
              "kestro://open?path=/tmp/My%20Projects/a%26b%3Dc%2Bd");
    // The pane comes before the path. "#" and "?" must be escaped, or the first would start the
    // fragment and cut the link short.
    EXPECT_EQ(written(KestroLink::reveal("pane #1?", "/p/x")), "kestro://reveal?pane=pane%20%231%3F&path=/p/x");
    EXPECT_EQ(written(KestroLink::newProject("Café 100%")), "kestro://new?name=Caf%C3%A9%20100%25");
    EXPECT_EQ(written(KestroLink::resume("/p/x", kSession)),
              "kestro://resume?path=/p/x&session=0f8fad5b-d9cb-469f-a165-70867728950e");
    // Punctuation that a query value can hold stays as it is; of this text only the newline and
    // the delete character are escaped.
    EXPECT_EQ(written(KestroLink::open("-._~!$'()*,;:@/\n\x7f")), "kestro://open?path=-._~!$'()*,;:@/%0A%7F");
    EXPECT_EQ(written(KestroLink::open("")), "kestro://open?path=");
    // An empty path can be written but not read, so this link has no round trip.
    EXPECT_FALSE(KestroLink::parse(KestroLink::open("").url()));
}

TEST(KestroLink, ReadsLinksAsTheyCome) {
    // Scheme and host match in any case, member names only in their exact case. A repeated member
    // takes the later value, but an empty one doesn't replace "/a". Unknown members, an extra path
    // and a fragment are ignored, and "+" stays a plus, not a space. Resume is stricter than open:
    // its path must be absolute and its session must have the hyphens, no braces and full length.
    const struct {
        const char* url;
        std::optional<KestroLink> link;
    } cases[] = {
        {"kestro://open?path=/tmp/My%20Projects/a%26b%3Dc%2Bd", KestroLink::open("/tmp/My Projects/a&b=c+d")},
        {"KESTRO://OPEN?path=/x", KestroLink::open("/x")},
        {"kestro://open?Path=/x", std::nullopt},
        {"kestro:open?path=/x", std::nullopt},
        {"kestro://open", std::nullopt},
        {"kestro://open?path", std::nullopt},
        {"kestro://open?path=/a&path=/b", KestroLink::open("/b")},
        {"kestro://open?path=/a&path=", KestroLink::open("/a")},
        {"kestro://open/extra?path=/x#top", KestroLink::open("/x")},
        {"kestro://open?path=relative", KestroLink::open("relative")}, // the folder check comes later
        {"kestro://open?path=/a+b", KestroLink::open("/a+b")},
        {"kestro://open?path=/a%2Bb&x=1", KestroLink::open("/a+b")},
        {"kestro://reveal?path=/x", std::nullopt},
        {"kestro://reveal?pane=p1&path=/x", KestroLink::reveal("p1", "/x")},
        {"kestro://close?path=/x", std::nullopt},
        {"https://open?path=/x", std::nullopt},
        {"kestro://new?name=%20%20My%20App%20", KestroLink::newProject("My App")},
        {"kestro://new?name=.env", std::nullopt},
        {"kestro://new?name=a/b", std::nullopt},
        {"kestro://new?name=a%2Fb", std::nullopt},
        {"kestro://new?name=a:b", std::nullopt},
        {"kestro://new?name=%20%20", std::nullopt},
        {"kestro://new?name=", std::nullopt},
        {"kestro://new?name=a%0Ab", std::nullopt},
        {"kestro://new?name=a%00b", std::nullopt},
        {"kestro://resume?path=x&session=0f8fad5b-d9cb-469f-a165-70867728950e", std::nullopt},
        {"kestro://resume?path=/x&session=0F8FAD5B-D9CB-469F-A165-70867728950E", KestroLink::resume("/x", kSession)},
        {"kestro://resume?path=/x&session={0f8fad5b-d9cb-469f-a165-70867728950e}", std::nullopt},
        {"kestro://resume?path=/x&session=0f8fad5bd9cb469fa16570867728950e", std::nullopt},
        {"kestro://resume?path=/x&session=0f8fad5b-d9cb-469f-a165-70867728950", std::nullopt},
        {"kestro://resume?path=/x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.url), c.link) << c.url;

    // A resume link read in uppercase is written in lowercase.
    EXPECT_EQ(written(*parsed("kestro://resume?path=/x&session=0F8FAD5B-D9CB-469F-A165-70867728950E")),
              "kestro://resume?path=/x&session=0f8fad5b-d9cb-469f-a165-70867728950e");
    // Far longer than anything we write: refused before it is read.
    EXPECT_FALSE(parsed("kestro://open?path=/" + QString(200000, u'a')));
    // An ordinary long path still passes, so the length limit lies somewhere above this one.
    EXPECT_TRUE(parsed("kestro://open?path=/" + QString(4000, u'a')));
}

TEST(KestroLink, RandomLinksSurviveTheRoundTrip) {
    // A fixed seed draws the same numbers in each run, so a failing text can be met again; the
    // session ids below are not drawn from it.
    QRandomGenerator random(58);
    const auto text = [&](bool absolute) {
        // Letters, the characters links must escape, controls and wide ones.
        static const QString alphabet = QStringLiteral("aZ09 &=+?#%/:;@!$'()*,.-_~\t\n\x7f\u00e9\u0085\u4e2d");
        QString out = absolute ? QStringLiteral("/") : QString();
        // The upper bound is exclusive, so there are 1 to 23 characters and never an empty text,
        // which parse() would refuse.
        const int length = random.bounded(1, 24);
        for (int i = 0; i < length; ++i)
            out += alphabet[random.bounded(int(alphabet.size()))];
        // About one text in four ends with a character that takes two UTF-16 units.
        if (random.bounded(4) == 0)
            out += QString::fromUcs4(U"\U0001F680");
        return out;
    };
    for (int i = 0; i < 500; ++i) {
        std::optional<KestroLink> link;
        // Each kind gets 125 turns. Resume asks for absolute paths, since parse() refuses relative
        // ones there, and a new project's name goes through projectName() first, because an
        // untrimmed name would not come back equal.
        switch (i % 4) {
        case 0: link = KestroLink::open(text(false)); break;
        case 1: link = KestroLink::reveal(text(false), text(false)); break;
        case 2:
            if (const auto name = KestroLink::projectName(text(false)))
                link = KestroLink::newProject(*name);
            break;
        case 3: link = KestroLink::resume(text(true), QUuid::createUuid()); break;
        }
        // projectName() refused the drawn text, so this turn has no link to check.
        if (!link)
            continue;
        EXPECT_EQ(KestroLink::parse(link->url()), link) << written(*link).toStdString();
        // The same trip through text, which also covers what QUrl does when it prints and reads
        // the link again.
        EXPECT_EQ(KestroLink::parse(QUrl(written(*link))), link) << written(*link).toStdString();
    }
}

TEST(KestroLink, ProjectNamesAreTrimmedAndRefusedWhenUnsafe) {
    // Trimming comes first, so " .env" is refused for its dot, and U+2028 is dropped at the ends
    // but refused inside. Inner spaces are kept. The rocket passes while the tag character fails,
    // though both need two UTF-16 units, so whole code points must be judged. The NUL is joined in
    // as a QChar because a literal would end there, and "\x7f" is split from "b" because "b" would
    // be read as a hex digit.
    const struct {
        QString raw;
        std::optional<QString> name;
    } cases[] = {
        {"  My App ", "My App"},
        {"\u00a0\u2028\tTabbed\r\n\u0085", "Tabbed"},
        {"a  b", "a  b"},
        {"", std::nullopt},
        {" \u3000 ", std::nullopt},
        {".env", std::nullopt},
        {" .env", std::nullopt},
        {"a/b", std::nullopt},
        {"a:b", std::nullopt},
        {QString("a") + QChar(0) + "b", std::nullopt},
        {"a\nb", std::nullopt},
        {"a\tb", std::nullopt},
        {"a\x7f" "b", std::nullopt},
        {"a\u0085b", std::nullopt},
        {"a\u009bb", std::nullopt},
        // Marks that change how a name reads without showing: direction
        // overrides, embeddings and isolates, zero-width spaces and joiners,
        // the byte-order mark, a tag character beyond the basic plane.
        {"\u202Efdp.exe", std::nullopt},
        {"a\u200Fb", std::nullopt},
        {"a\u2066b\u2069", std::nullopt},
        {"pay\u200Bpal", std::nullopt},
        {"a\u200Db", std::nullopt},
        {"a\uFEFFb", std::nullopt},
        {"a\u2028b", std::nullopt},
        {QStringLiteral("a\U000E0041b"), std::nullopt},
        {"日本 🚀", "日本 🚀"},
        {"שלום", "שלום"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KestroLink::projectName(c.raw), c.name) << c.raw.toStdString();
}
