/*
 * Works out a file's language from its name alone, without opening the file, and supplies the
 * texts that go with each language. Detection tries the whole file name first, then the extension,
 * then falls back on the shape of the name. The names, symbols and prose flag all come from one
 * constant table, which is also the source of the list of cases.
 */
#include "files/Language.h"

#include "platform/EnumNames.h"

#include <QFileInfo>
#include <QStringList>

#include <array>

namespace kestro {

namespace {

struct Row {
    Language::Value value;
    const char* rawValue;
    const char* displayName;
    const char* symbol;
    bool prose;
};

// Rows must stand in the order of the enum, because `row` uses the value itself as the index:
// `json` is 9 and has to be the tenth row. A new language needs its row at the same position and a
// larger array size.
constexpr std::array<Row, 17> kRows{{
    {Language::swift, "swift", "Swift", "swift", false},
    {Language::javascript, "javascript", "JavaScript", "doc.text", false},
    {Language::typescript, "typescript", "TypeScript", "doc.text", false},
    {Language::python, "python", "Python", "doc.text", false},
    {Language::go, "go", "Go", "doc.text", false},
    {Language::rust, "rust", "Rust", "doc.text", false},
    {Language::cFamily, "cFamily", "C-family", "doc.text", false},
    {Language::ruby, "ruby", "Ruby", "doc.text", false},
    {Language::shell, "shell", "Shell", "terminal", false},
    {Language::json, "json", "JSON", "curlybraces", false},
    {Language::yaml, "yaml", "YAML", "slider.horizontal.3", false},
    {Language::config, "config", "Config", "slider.horizontal.3", false},
    {Language::html, "html", "Markup", "chevron.left.forwardslash.chevron.right", false},
    {Language::css, "css", "CSS", "paintbrush", false},
    {Language::markdown, "markdown", "Markdown", "text.document", true},
    {Language::text, "text", "Plain Text", "doc.plaintext", true},
    {Language::plain, "plain", "Text", "doc", false},
}};

constexpr EnumNames kNames(kRows, &Row::value, &Row::rawValue);

const Row& row(Language::Value value) { return kRows[static_cast<size_t>(value)]; }

// Names are written in lower case, since `detect` lowers its key and `match` compares exactly; an
// entry with a capital would not be found.
struct NameRule {
    QStringList names;
    Language::Value language;
};

// Whole file names, compared before the extension.
const QList<NameRule> kFileNames = {
    {{"makefile", "dockerfile", ".zshrc", ".bashrc", ".zprofile", ".profile"}, Language::shell},
    {{".gitignore", ".env", ".editorconfig", ".npmrc"}, Language::config},
};

// Extensions stand without their dot, as `pathExtension` returns them.
const QList<NameRule> kExtensions = {
    {{"swift"}, Language::swift},
    {{"js", "mjs", "cjs", "jsx"}, Language::javascript},
    {{"ts", "tsx", "mts", "cts"}, Language::typescript},
    {{"py", "pyi"}, Language::python},
    {{"go"}, Language::go},
    {{"rs"}, Language::rust},
    {{"c", "h", "m", "mm", "cpp", "cc", "hpp", "java", "kt", "kts", "cs", "php", "dart", "scala"},
     Language::cFamily},
    {{"rb", "rake", "gemspec"}, Language::ruby},
    {{"sh", "zsh", "bash", "fish", "command"}, Language::shell},
    {{"json", "jsonc", "json5", "webmanifest"}, Language::json},
    {{"yml", "yaml"}, Language::yaml},
    {{"toml", "ini", "conf", "cfg", "env", "properties"}, Language::config},
    {{"html", "htm", "xml", "svg", "plist", "vue", "svelte", "astro", "xib", "storyboard"}, Language::html},
    {{"css", "scss", "sass", "less"}, Language::css},
    {{"md", "markdown", "mdx", "mdown"}, Language::markdown},
    {{"txt", "rtf"}, Language::text},
};

// The first rule holding the key wins, so a name listed twice takes the earlier language.
std::optional<Language> match(const QList<NameRule>& rules, const QString& key) {
    for (const NameRule& rule : rules)
        if (rule.names.contains(key))
            return Language(rule.language);
    return std::nullopt;
}

} // namespace

QString Language::pathExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers no dot (-1), a leading dot only (0) and a trailing dot. "a.tar.gz" gives "gz", while
    // ".zshrc" and "notes." give nothing.
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

Language Language::detect(const QString& path) {
    const QString name = QFileInfo(path).fileName().toLower();
    if (auto byName = match(kFileNames, name))
        return *byName;
    const QString extension = pathExtension(path).toLower();
    // ".vimrc" becomes `config`; "LICENSE" and "notes." become `text`, which counts as prose.
    if (extension.isEmpty())
        return name.startsWith(u'.') ? config : text;
    if (auto byExtension = match(kExtensions, extension))
        return *byExtension;
    // An extension in no rule, as in "photo.png", ends here; unlike `text`, `plain` is not prose.
    return plain;
}

std::optional<Language> Language::fromRawValue(QStringView rawValue) {
    if (const std::optional<Value> value = kNames.value(rawValue))
        return Language(*value);
    return std::nullopt;
}

const QList<Language>& Language::allCases() {
    // Built on the first call and shared afterwards, so the returned reference stays valid between
    // calls.
    static const QList<Language> all = [] {
        QList<Language> list;
        for (const Row& r : kRows)
            list.append(r.value);
        return list;
    }();
    return all;
}

QString Language::rawValue() const { return kNames.name(m_value); }
// The table's texts are read as Latin-1, so they must stay within that range.
QString Language::displayName() const { return QLatin1String(row(m_value).displayName); }
QString Language::symbol() const { return QLatin1String(row(m_value).symbol); }
bool Language::isProse() const { return row(m_value).prose; }

} // namespace kestro
