/*
 * Builds large synthetic texts in memory by repeating one numbered piece until a requested length
 * is reached, then cutting to that exact length. The code, Markdown and JSON generators differ in
 * their piece and in how they format the count, and they share a single loop. Output depends only
 * on the requested size, so repeated runs measure the same text. A separate helper puts such a
 * text on disk for benchmarks that need a path.
 */
#pragma once

// Generated texts of the sizes people open, for the editor's benchmarks.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace kestro::bench {

// `piece` with its "%1" numbered 0, 1, 2 … (`number` turns the count into
// the number written), repeated until the text is `size` long.
template <typename Number>
QString repeated(qsizetype size, const QString& piece, Number number) {
    QString text;
    // The last append starts below `size` and can overshoot by a whole piece, so the reserve
    // leaves room for that and for the digits that replace the markers.
    text.reserve(size + piece.size() + 64);
    for (int i = 0; text.size() < size; ++i)
        text += piece.arg(number(i));
    // The cut ignores structure: a text may end in the middle of a line, or inside an open
    // Markdown fence.
    text.truncate(size);
    return text;
}

inline QString generatedCode(qsizetype size) {
    // `arg` replaces every "%1" in the piece with the same number, while "%d" is no place marker
    // and stays as written.
    return repeated(size,
                    QStringLiteral("// Adds the values of row %1, \"scaled\".\n"
                                   "static int computeRow%1(const std::vector<int>& values, double scale) {\n"
                                   "    int total = 0x1F; /* start */\n"
                                   "    for (auto value : values) {\n"
                                   "        total += int(value * scale * 3.5e-2) + %1;\n"
                                   "    }\n"
                                   "    return total > 100 ? printf(\"%d\\n\", total) : Result::none;\n"
                                   "}\n\n"),
                    [](int i) { return QString::number(i); });
}

inline QString generatedMarkdown(qsizetype size) {
    return repeated(
        size,
        QStringLiteral("## Section %1\n\n"
                       "Some **strong** words, some *emphasis*, `inline code` and a [link](https://example.com/%1).\n\n"
                       "- [x] done item %1\n"
                       "- [ ] open item with #tag\n"
                       "  1. nested\n\n"
                       "> A quote about %1.\n\n"
                       "```swift\nlet value = %1\n```\n\n"),
        [](int i) { return QString::number(i); });
}

inline QString generated(bool markdown, qsizetype size) {
    return markdown ? generatedMarkdown(size) : generatedCode(size);
}

// Code of about 66 characters a line: 8,000,000 characters make 121,000
// lines.
inline QString codeOfLines(qsizetype size) {
    // Five padded digits keep every piece equally long, so the line average holds at any size: 7
    // gives 00007, and 100000 wraps to 00000.
    return repeated(size,
                    QStringLiteral("// Scales the readings of sensor %1 and returns their sum, too\n"
                                   "static double accumulateSensorReadings%1(const Reading* rows, int n) {\n"
                                   "    double total = 0x1F; /* the calibration offset of sensor */\n"
                                   "    for (int k = 0; k < n; ++k) total += rows[k].value * 3.5e-2;\n"
                                   "    return total > 100.0 ? printf(\"sum %d\\n\", int(total)) : 0.0;\n"
                                   "}\n"),
                    [](int i) { return QStringLiteral("%1").arg(i % 100000, 5, 10, QLatin1Char('0')); });
}

// Minified JSON on one line: an array of small objects.
inline QString oneLineJson(qsizetype size) {
    // The brackets add two characters to at most `size - 10`, so the result stays within `size -
    // 8`. The objects hold no inner braces, so the last `}` always ends a whole one, and cutting
    // there also drops the trailing comma.
    QString text = u'[' +
                   repeated(size - 10,
                            QStringLiteral(R"({"id":%1,"name":"item %1","tags":["alpha","beta"],"value":3.5e2,)"
                                           R"("ok":true,"next":null},)"),
                            [](int i) { return QString::number(i); });
    // Cut after the last whole object.
    text.truncate(text.lastIndexOf(u'}') + 1);
    return text + u']';
}

// The file is UTF-8 with its newlines untranslated, and is closed when `f` goes out of scope. The
// path is returned even if opening fails, and is usable only while `dir` lives.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QString& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toUtf8());
    return path;
}

} // namespace kestro::bench
