/*
 * Converts the list of projects and waiting agents to JSON and back, and finds the file it lives
 * in. Decoding is all or nothing: values are read through one reader that remembers the first
 * error, and any error discards the whole result. load() turns every failure into none, while
 * decode() keeps the message. The writer and the reader share no table of member names, so a
 * renamed member must be changed in both.
 */
#include "shared/ProjectsSnapshot.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestro {

namespace {

// Both the writer and readGlyph() take the names from here, which keeps the two directions in
// step. The return after the switch serves values outside the enum.
const char* glyphCaseName(ProjectsSnapshot::Glyph::Kind kind) {
    switch (kind) {
    case ProjectsSnapshot::Glyph::Kind::mark: return "mark";
    case ProjectsSnapshot::Glyph::Kind::monogram: return "monogram";
    case ProjectsSnapshot::Glyph::Kind::symbol: return "symbol";
    case ProjectsSnapshot::Glyph::Kind::emoji: return "emoji";
    }
    return "mark";
}

// The kind is the key and its text the payload: an emoji gives {"emoji":{"_0":"..."}}, while the
// mark has no text and gives {"mark":{}}.
QJsonObject glyphJson(const ProjectsSnapshot::Glyph& glyph) {
    QJsonObject payload;
    if (glyph.kind != ProjectsSnapshot::Glyph::Kind::mark)
        payload.insert(QStringLiteral("_0"), glyph.text);
    return QJsonObject{{QLatin1String(glyphCaseName(glyph.kind)), payload}};
}

// Reads the members of one JSON object strictly; the first failure sticks
// and names the member, later reads answer defaults.
class SnapshotReader {
public:
    // The caller's string is the failure flag itself: empty means no failure. It must start empty
    // and outlive the reader, and a message passed to fail() must not be empty.
    explicit SnapshotReader(QString& error) : m_error(error) {}

    bool failed() const { return !m_error.isEmpty(); }
    void fail(const QString& message) {
        if (m_error.isEmpty())
            m_error = message;
    }

    QJsonValue member(const QJsonObject& object, const char* name) {
        const auto it = object.constFind(QLatin1String(name));
        if (it == object.constEnd()) {
            fail(QStringLiteral("No value for the member \"%1\".").arg(QLatin1String(name)));
            // The null value makes the typed readers report a mismatch as well. That second
            // message is ignored, so the error tells of a missing member and not of a wrong type.
            return {};
        }
        return *it;
    }
    QString string(const QJsonObject& object, const char* name) {
        const QJsonValue v = member(object, name);
        if (!v.isString())
            mismatch(name, "a string");
        return v.toString();
    }
    bool boolean(const QJsonObject& object, const char* name) {
        const QJsonValue v = member(object, name);
        if (!v.isBool())
            mismatch(name, "a boolean");
        return v.toBool();
    }
    double date(const QJsonObject& object, const char* name) {
        const QJsonValue v = member(object, name);
        if (!v.isDouble())
            mismatch(name, "a number");
        return v.toDouble();
    }
    // For 3 both calls answer 3. For 3.5 they answer their defaults, 0 and 1, and the difference
    // reveals that the number is not an integer.
    qint64 integer(const QJsonValue& v, const char* name) {
        // An integral number that fits: both defaults give way to it.
        if (!v.isDouble() || v.toInteger(0) != v.toInteger(1))
            mismatch(name, "an integer");
        return v.toInteger();
    }
    QJsonArray array(const QJsonObject& object, const char* name) {
        const QJsonValue v = member(object, name);
        if (!v.isArray())
            mismatch(name, "an array");
        return v.toArray();
    }
    QJsonObject object(const QJsonValue& v, const char* name) {
        if (!v.isObject())
            mismatch(name, "an object");
        return v.toObject();
    }

private:
    void mismatch(const char* name, const char* expected) {
        fail(QStringLiteral("The member \"%1\" is not %2.").arg(QLatin1String(name), QLatin1String(expected)));
    }
    QString& m_error;
};

// Expects exactly one of the four kind names. None or two of them is an error, while names other
// than these are not counted.
ProjectsSnapshot::Glyph readGlyph(SnapshotReader& in, const QJsonObject& object) {
    using Kind = ProjectsSnapshot::Glyph::Kind;
    std::optional<Kind> found;
    int count = 0;
    for (const Kind kind : {Kind::mark, Kind::monogram, Kind::symbol, Kind::emoji}) {
        if (object.contains(QLatin1String(glyphCaseName(kind)))) {
            found = kind;
            ++count;
        }
    }
    if (count != 1) {
        in.fail(QStringLiteral("Invalid number of keys found, expected one."));
        return {};
    }
    const char* name = glyphCaseName(*found);
    // Even the mark needs an object as its payload, though what that holds is not looked at.
    const QJsonObject payload = in.object(object.value(QLatin1String(name)), name);
    if (*found == Kind::mark)
        return ProjectsSnapshot::Glyph::mark();
    return {*found, in.string(payload, "_0")};
}

} // namespace

QByteArray ProjectsSnapshot::encoded() const {
    // QJsonObject keeps its members sorted by name, and compact output writes
    // each double in the shortest form that reads back as the same value.
    QJsonArray projectArray;
    for (const Project& p : projects) {
        // An empty list is still written as [], because decode() treats a missing "ports" as an
        // error.
        QJsonArray ports;
        for (const qint64 port : p.ports)
            ports.append(port);
        projectArray.append(QJsonObject{
            {QStringLiteral("claudes"), p.claudes},
            {QStringLiteral("color"), p.color},
            {QStringLiteral("darkInk"), p.darkInk},
            {QStringLiteral("glyph"), glyphJson(p.glyph)},
            {QStringLiteral("isRunning"), p.isRunning},
            {QStringLiteral("lastUsed"), p.lastUsed},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("path"), p.path},
            {QStringLiteral("ports"), ports},
        });
    }
    QJsonArray waitingArray;
    for (const Waiting& w : waiting) {
        waitingArray.append(QJsonObject{
            {QStringLiteral("kind"), w.kind},
            {QStringLiteral("message"), w.message},
            {QStringLiteral("pane"), w.pane},
            {QStringLiteral("path"), w.path},
            {QStringLiteral("since"), w.since},
        });
    }
    const QJsonObject top{{QStringLiteral("projects"), projectArray}, {QStringLiteral("waiting"), waitingArray}};
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

// Members that are not asked for are ignored, so a file with additional ones still decodes.
Expected<ProjectsSnapshot> ProjectsSnapshot::decode(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Expected<ProjectsSnapshot>::failure(parseError.errorString());
    if (!document.isObject())
        return Expected<ProjectsSnapshot>::failure(QStringLiteral("The document is not an object."));

    QString error;
    SnapshotReader in(error);
    const QJsonObject top = document.object();
    ProjectsSnapshot snapshot;
    // If "projects" is missing or not an array, the loop runs over an empty one. The failure stays
    // in the reader and is caught by the check at the end.
    for (const QJsonValue& value : in.array(top, "projects")) {
        const QJsonObject o = in.object(value, "projects");
        Project p;
        // The reads go on after a failure and yield defaults, so one check after the last member
        // covers the whole project.
        p.claudes = in.integer(in.member(o, "claudes"), "claudes");
        p.color = in.string(o, "color");
        p.darkInk = in.boolean(o, "darkInk");
        p.glyph = readGlyph(in, in.object(in.member(o, "glyph"), "glyph"));
        p.isRunning = in.boolean(o, "isRunning");
        p.lastUsed = in.date(o, "lastUsed");
        p.name = in.string(o, "name");
        p.path = in.string(o, "path");
        for (const QJsonValue& port : in.array(o, "ports"))
            p.ports.append(in.integer(port, "ports"));
        // Checked before the append, so a half-read project never enters the list.
        if (in.failed())
            break;
        snapshot.projects.append(std::move(p));
    }
    // Reached even when a project failed. The error is still set then, so the first entry breaks
    // out and nothing is appended.
    for (const QJsonValue& value : in.array(top, "waiting")) {
        const QJsonObject o = in.object(value, "waiting");
        Waiting w;
        w.kind = in.string(o, "kind");
        w.message = in.string(o, "message");
        w.pane = in.string(o, "pane");
        w.path = in.string(o, "path");
        w.since = in.date(o, "since");
        if (in.failed())
            break;
        snapshot.waiting.append(std::move(w));
    }
    // Both breaks above lead here. The check also catches a bad "waiting" member, whose loop body
    // did not run.
    if (in.failed())
        return Expected<ProjectsSnapshot>::failure(error);
    return snapshot;
}

// No path, a file that could not be read within the limit and malformed content all look the same
// to the caller. Use decode() where the reason matters.
std::optional<ProjectsSnapshot> ProjectsSnapshot::load(const std::optional<QString>& path) {
    if (!path)
        return std::nullopt;
    // The host writes a few kilobytes; anything far larger is not its file.
    constexpr qint64 kLargestSnapshot = 64 * 1024 * 1024;
    const std::optional<QByteArray> bytes = RegularFile::readAtMost(*path, kLargestSnapshot);
    if (!bytes)
        return std::nullopt;
    auto decoded = decode(*bytes);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded).value();
}

// Compares the paths as plain text, so case counts and "/a" does not match "/a/". If two projects
// share a path, the first one wins. The result is a copy, independent of the snapshot.
std::optional<ProjectsSnapshot::Project> ProjectsSnapshot::project(const QString& path) const {
    for (const Project& p : projects) {
        if (p.path == path)
            return p;
    }
    return std::nullopt;
}

namespace AppGroup {

// The folder is looked for on each call and not created here, so the answer can change while the
// program runs.
std::optional<QString> container() {
    const QString folder = Paths::appGroupContainer();
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

// Only the folder is checked, not the file itself. The result fits load() directly, which answers
// none when there is no path.
std::optional<QString> snapshotPath() {
    const auto folder = container();
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/projects.json");
}

} // namespace AppGroup

} // namespace kestro
