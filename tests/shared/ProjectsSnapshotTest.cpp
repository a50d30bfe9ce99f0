/*
 * Checks the JSON document that lists projects and waiting panes: encoded() writes it in one exact
 * byte form, decode() reads it strictly and gives a value or an error, and load() gives a snapshot
 * or nothing. Small builders make a full sample and documents with one member changed, so a
 * refusal can be put down to that member. The last test walks through the file's life in a
 * temporary home, from no folder to a readable snapshot.
 */
#include "shared/ProjectsSnapshot.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

using Glyph = ProjectsSnapshot::Glyph;

ProjectsSnapshot::Project project(const QString& path, Glyph glyph = Glyph::mark()) {
    ProjectsSnapshot::Project p;
    // Quotes and a character outside ASCII: the quotes must come out escaped, the other as plain
    // UTF-8.
    p.name = QStringLiteral("Tide \"Garden\" ✨");
    p.path = path;
    p.color = QStringLiteral("EB8240");
    p.darkInk = true;
    p.glyph = std::move(glyph);
    p.isRunning = true;
    p.claudes = 2;
    p.ports = {3000, 5173};
    p.lastUsed = 1765800000.123456789;
    return p;
}

ProjectsSnapshot sample() {
    ProjectsSnapshot s;
    // One project for each glyph kind used here; the last takes the default, the plain mark.
    s.projects = {project("/p/a", Glyph::monogram("TG")), project("/p/b", Glyph::symbol("book.fill")),
                  project("/p/c", Glyph::emoji("🚀")), project("/p/d")};
    s.waiting = {{"pane-1", "/p/a", "Question", "Which one?\nline two", 1765800001.5}};
    return s;
}

// One project object with `member` given as `value` (or left out when the
// value is empty), inside an otherwise valid document.
QByteArray withProjectMember(const char* member, const QByteArray& value) {
    const QList<std::pair<QByteArray, QByteArray>> members{
        {"claudes", "0"},     {"color", R"("147CA3")"}, {"darkInk", "false"},
        {"glyph", R"({"mark":{}})"}, {"isRunning", "false"}, {"lastUsed", "1"},
        {"name", R"("n")"},   {"path", R"("/p")"},      {"ports", "[]"}};
    QByteArrayList parts;
    for (const auto& [name, standard] : members) {
        // Compares the text, not the pointers. A misspelt member would match nothing and leave the
        // document valid, so callers must use a name from the list. "{}" is not an empty value and
        // is written as given.
        if (name != member)
            parts << '"' + name + "\":" + standard;
        else if (!value.isEmpty())
            parts << '"' + name + "\":" + value;
    }
    return R"({"projects":[{)" + parts.join(',') + R"(}],"waiting":[]})";
}

} // namespace

TEST(ProjectsSnapshot, RoundTripsAndWritesMembersSortedAndCompact) {
    const ProjectsSnapshot empty;
    // Empty lists are written out, not left away, because decode() refuses a document that lacks
    // either one.
    EXPECT_EQ(empty.encoded(), QByteArray(R"({"projects":[],"waiting":[]})"));
    EXPECT_EQ(ProjectsSnapshot::decode(empty.encoded()).value(), empty);

    const ProjectsSnapshot s = sample();
    const QByteArray json = s.encoded();
    const auto back = ProjectsSnapshot::decode(json);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_EQ(back.value(), s); // dates exactly, fractions included
    EXPECT_TRUE(json.startsWith(R"({"projects":[{"claudes":2,"color":"EB8240","darkInk":true,)"
                                R"("glyph":{"monogram":{"_0":"TG"}},"isRunning":true,"lastUsed":)"))
        << json.constData();
    EXPECT_TRUE(json.contains(R"("glyph":{"mark":{}})"));
    EXPECT_TRUE(json.contains(R"("name":"Tide \"Garden\" ✨","path":"/p/a","ports":[3000,5173]})"));
    EXPECT_TRUE(json.contains(R"("waiting":[{"kind":"Question","message":"Which one?\nline two","pane":"pane-1",)"
                              R"("path":"/p/a","since":1765800001.5}])"));

    // The file is what jq writes for it, compact and sorted.
    test::TempHome home;
    const QString file = home.write("projects.json", json);
    // -S sorts the keys and -c drops the spaces, so equal bytes mean that order, escapes and
    // numbers agree with jq's. Its closing newline is trimmed before comparing.
    const test::ProcessResult jq = test::run("jq", {"-cS", ".", file});
    ASSERT_EQ(jq.exitCode, 0) << jq.err.constData();
    EXPECT_EQ(jq.out.trimmed(), json);
}

TEST(ProjectsSnapshot, DecodingIsStrict) {
    // Missing members fail the whole document.
    EXPECT_FALSE(ProjectsSnapshot::decode(R"({"projects":[]})").ok());
    EXPECT_FALSE(ProjectsSnapshot::decode(R"({"waiting":[]})").ok());
    // Neither the order of members nor an unknown one matters.
    EXPECT_TRUE(ProjectsSnapshot::decode(R"({"waiting":[],"projects":[],"extra":1})").ok());
    // The control case: the builder's document is valid when complete, so the failures in the loop
    // below come from the member left out.
    EXPECT_TRUE(ProjectsSnapshot::decode(withProjectMember("claudes", "3")).ok());
    for (const char* member : {"claudes", "color", "darkInk", "glyph", "isRunning", "lastUsed", "name", "path", "ports"})
        EXPECT_FALSE(ProjectsSnapshot::decode(withProjectMember(member, {})).ok()) << member;

    // Members of the wrong type.
    const struct {
        const char* member;
        // Raw JSON text put in as it stands, so strings need their own quotes.
        QByteArray value;
        bool ok;
    } cases[] = {
        {"lastUsed", R"("2025-12-15T10:00:00Z")", false},
        {"lastUsed", "1765800000.75", true},
        {"lastUsed", "null", false},
        {"darkInk", "1", false},
        {"isRunning", R"("true")", false},
        {"claudes", "1.5", false},
        {"claudes", "true", false},
        {"claudes", "9007199254740993", true},
        {"ports", "[80,1.5]", false},
        {"ports", R"(["80"])", false},
        {"color", "null", false},
        {"glyph", R"({"mark":{},"emoji":{"_0":"x"}})", false},
        {"glyph", R"({"mark":{},"unknown":{"_0":"x"}})", true},
        {"glyph", R"("mark")", false},
        {"glyph", R"({})", false},
        {"glyph", R"({"mark":true})", false},
        {"glyph", R"({"monogram":{}})", false},
        {"glyph", R"({"monogram":{"_0":"AB","_1":"C"}})", true},
        {"glyph", R"({"symbol":{"_0":7}})", false},
    };
    for (const auto& c : cases) {
        const auto r = ProjectsSnapshot::decode(withProjectMember(c.member, c.value));
        EXPECT_EQ(r.ok(), c.ok) << c.member << " " << c.value.constData() << " " << r.error().toStdString();
    }
    // Two known kinds at once are an error of their own. The table above shows that an unknown key
    // beside a known one is not counted.
    EXPECT_EQ(ProjectsSnapshot::decode(withProjectMember("glyph", R"({"mark":{},"emoji":{"_0":"x"}})")).error(),
              "Invalid number of keys found, expected one.");
    EXPECT_EQ(ProjectsSnapshot::decode(withProjectMember("lastUsed", "1765800000.75"))->projects[0].lastUsed,
              1765800000.75);
    // This is 2^53 + 1, which a double can't hold: read through one, it would come back as
    // 9007199254740992. Whole numbers therefore have to be kept as integers.
    EXPECT_EQ(ProjectsSnapshot::decode(withProjectMember("claudes", "9007199254740993"))->projects[0].claudes,
              9007199254740993LL);
    // The text is taken from "_0"; a further "_1" is passed over.
    EXPECT_EQ(ProjectsSnapshot::decode(withProjectMember("glyph", R"({"monogram":{"_0":"AB","_1":"C"}})"))
                  ->projects[0].glyph,
              Glyph::monogram("AB"));
    EXPECT_EQ(ProjectsSnapshot::decode(withProjectMember("glyph", R"({"mark":{},"unknown":{"_0":"x"}})"))
                  ->projects[0].glyph,
              Glyph::mark());

    // Not JSON, not an object, or a list of the wrong things.
    for (const QByteArray& bad : {QByteArray(), QByteArray("{"), QByteArray("[]"), QByteArray("\xff\xfe"),
                                 QByteArray(R"({"projects":[1],"waiting":[]})"),
                                 QByteArray(R"({"projects":[],"waiting":[{"pane":"x"}]})")})
        EXPECT_FALSE(ProjectsSnapshot::decode(bad).ok()) << bad.constData();
}

TEST(ProjectsSnapshot, OnlineLookupAndLoading) {
    ProjectsSnapshot::Project p;
    EXPECT_FALSE(p.isOnline());
    // Each turn sets just one of the three signs, running, a Claude or an open port, and each must
    // be enough alone.
    for (int i = 0; i < 3; ++i) {
        ProjectsSnapshot::Project q;
        q.isRunning = i == 0;
        q.claudes = i == 1 ? 1 : 0;
        q.ports = i == 2 ? QList<qint64>{8080} : QList<qint64>{};
        EXPECT_TRUE(q.isOnline()) << i;
    }
    // The count must be above zero; a check for "not zero" would take -1 as online.
    p.claudes = -1;
    EXPECT_FALSE(p.isOnline());

    ProjectsSnapshot s = sample();
    // Two projects now share a path, and the lookup must give the first, whose glyph is the
    // monogram. Paths are compared as exact text, so a closing slash or other case finds nothing.
    s.projects[1].path = "/p/a";
    EXPECT_EQ(s.project("/p/a")->glyph, Glyph::monogram("TG"));
    EXPECT_FALSE(s.project("/p/a/"));
    EXPECT_FALSE(s.project("/P/A"));

    test::TempHome home;
    // The group folder doesn't exist yet in the fresh home. Asking here, before it is made, also
    // shows that an early "no" isn't remembered.
    EXPECT_FALSE(AppGroup::container());
    EXPECT_FALSE(AppGroup::snapshotPath());
    EXPECT_FALSE(ProjectsSnapshot::load(std::nullopt));
    QDir().mkpath(home.file(".local/share/kestro/group"));
    ASSERT_TRUE(AppGroup::snapshotPath());
    EXPECT_EQ(*AppGroup::snapshotPath(), home.file(".local/share/kestro/group/projects.json"));
    // The path is known as soon as the folder exists, but there is no file yet, so loading gives
    // nothing.
    EXPECT_FALSE(ProjectsSnapshot::load(AppGroup::snapshotPath()));
    // Valid JSON without "waiting": load() has to be as strict as decode() and give nothing, not
    // half a snapshot.
    home.write(".local/share/kestro/group/projects.json", R"({"projects":[]})");
    EXPECT_FALSE(ProjectsSnapshot::load(AppGroup::snapshotPath()));
    home.write(".local/share/kestro/group/projects.json", sample().encoded());
    EXPECT_EQ(ProjectsSnapshot::load(AppGroup::snapshotPath()), sample());
}
