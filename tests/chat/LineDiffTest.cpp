#include "chat/LineDiff.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace kestro;
using Kind = LineDiff::Kind;

namespace {

// The rows as "+y -x  a" (the marker, then the text).
QString diffPicture(const QList<LineDiff::Line>& rows) {
    QStringList parts;
    for (const LineDiff::Line& row : rows)
        parts << (row.kind == Kind::added ? "+" : row.kind == Kind::removed ? "-" : "=") + row.text;
    return parts.join(' ');
}

QString numberedDiffLines(int n, const QString& prefix = QStringLiteral("l")) {
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << prefix + QString::number(i);
    return lines.join('\n');
}

} // namespace

TEST(LineDiff, Rows) {
    struct Case {
        QString old, new_, rows;
        LineDiff::Stats stats;
    };
    const Case cases[] = {
        {"a\nb", "a\nb", "=a =b", {0, 0}},
        {"a\nx\nc", "a\ny\nc", "=a +y -x =c", {1, 1}},
        {"x\ny", "y\nx", "+y =x -y", {1, 1}},
        {"", "a\nb", "+a +b -", {2, 1}},
        {"", "a\nb\n", "+a +b =", {2, 0}},
        {"a\r\nb\r\nc", "a\nb\nc", "+a +b -a\r -b\r =c", {2, 2}},
        // Canonically equivalent lines are the same; the old line is kept.
        {"caf\u00e9", "cafe\u0301", "=caf\u00e9", {0, 0}},
        {"a\n\nb", "a\n\n\nb", "=a = + =b", {1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(diffPicture(LineDiff::lines(c.old, c.new_)), c.rows) << c.rows.toStdString();
        EXPECT_EQ(LineDiff::stats({ChatEdit{c.old, c.new_}}), c.stats) << c.rows.toStdString();
    }
    EXPECT_EQ(LineDiff::stats({}), (LineDiff::Stats{0, 0}));
    EXPECT_EQ(LineDiff::stats({ChatEdit{"a\nx\nc", "a\ny\nc"}, ChatEdit{"", "q\n"}}), (LineDiff::Stats{2, 1}));
}

TEST(LineDiff, CapOnTableCells) {
    // 500 × 500 cells are still compared line by line.
    const QString old500 = numberedDiffLines(500);
    QString new500 = numberedDiffLines(500);
    new500.replace(QStringLiteral("l250\n"), QStringLiteral("changed\n"));
    EXPECT_EQ(LineDiff::stats({ChatEdit{old500, new500}}), (LineDiff::Stats{1, 1}));

    // 501 × 500 are not: every old line removed, then every new line added.
    const QList<LineDiff::Line> rows = LineDiff::lines(numberedDiffLines(501), numberedDiffLines(500));
    ASSERT_EQ(rows.size(), 1001);
    for (int i = 0; i < 501; ++i)
        EXPECT_EQ(rows[i], (LineDiff::Line{Kind::removed, QStringLiteral("l%1").arg(i)}));
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(rows[501 + i], (LineDiff::Line{Kind::added, QStringLiteral("l%1").arg(i)}));

    // 65,536 lines on each side: 2^32 cells, which 32 bits would count as 0.
    const QString many(65535, QLatin1Char('\n'));
    EXPECT_EQ(LineDiff::stats({ChatEdit{many, many}}), (LineDiff::Stats{65536, 65536}));
}

// Against GNU diff on random texts: the same number of changed lines, which
// is n + m − 2 × the longest common subsequence.
TEST(LineDiff, AgreesWithGnuDiff) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QRandomGenerator random(46);
    const auto text = [&random](int lines) {
        QStringList all;
        for (int i = 0; i < lines; ++i)
            all << QString(QChar(u'a' + random.bounded(4)));
        return all;
    };
    const auto write = [&dir](const QString& name, const QStringList& lines) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (const QString& line : lines)
            file.write((line + '\n').toUtf8());
        return file.fileName();
    };
    for (int round = 0; round < 40; ++round) {
        const QStringList a = text(1 + random.bounded(60));
        const QStringList b = text(1 + random.bounded(60));
        QProcess diff;
        diff.start(QStringLiteral("diff"), {"--minimal", write("a", a), write("b", b)});
        ASSERT_TRUE(diff.waitForFinished(60000));
        qsizetype theirs = 0;
        for (const QByteArray& line : diff.readAllStandardOutput().split('\n'))
            theirs += line.startsWith('<') || line.startsWith('>');
        const LineDiff::Stats ours = LineDiff::stats({ChatEdit{a.join('\n'), b.join('\n')}});
        EXPECT_EQ(ours.added + ours.removed, theirs) << a.join("").toStdString() << " / " << b.join("").toStdString();
        // The rows rebuild both texts.
        QStringList rebuiltOld, rebuiltNew;
        for (const LineDiff::Line& row : LineDiff::lines(a.join('\n'), b.join('\n'))) {
            if (row.kind != Kind::added)
                rebuiltOld << row.text;
            if (row.kind != Kind::removed)
                rebuiltNew << row.text;
        }
        EXPECT_EQ(rebuiltOld, a);
        EXPECT_EQ(rebuiltNew, b);
    }
}
