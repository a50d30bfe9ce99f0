#include "files/EditorDocument.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

QByteArray largeText() {
    QByteArray text;
    for (int i = 0; text.size() < EditorDocument::backgroundLoadSize + 1000; ++i)
        text += "line " + QByteArray::number(i) + " of a large file\n";
    return text;
}

} // namespace

TEST(EditorDocumentLoad, LargeFileLoadsInTheBackgroundAndIsLeftAloneUntilThen) {
    test::TempHome home;
    const QByteArray content = largeText();
    const QString path = home.write("big.txt", content);
    EditorDocument doc(path, nullptr, nullptr, EditorDocument::Load::inBackground);
    QSignalSpy finished(&doc, &EditorDocument::loadingFinished);
    QTextDocument* placeholder = doc.textDocument();
    ASSERT_TRUE(doc.isLoading());
    EXPECT_EQ(doc.text(), QString());
    EXPECT_FALSE(doc.hasUnsavedChanges());
    // Nothing is edited or written before the text is there.
    doc.setText("lost");
    doc.save(EditorDocument::SaveIntent::user);
    EXPECT_EQ(doc.text(), QString());

    ASSERT_TRUE(test::waitFor([&] { return !finished.isEmpty(); }, 30000));
    EXPECT_FALSE(doc.isLoading());
    EXPECT_NE(doc.textDocument(), placeholder);
    EXPECT_EQ(doc.text(), QString::fromUtf8(content));
    EXPECT_EQ(doc.savedText(), doc.text());
    EXPECT_EQ(doc.loadError(), QString());
    EXPECT_FALSE(doc.textDocument()->isUndoAvailable());
    EXPECT_EQ(doc.textDocument()->thread(), doc.thread());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);

    // Edits of the adopted text document are followed.
    QTextCursor cursor(doc.textDocument());
    cursor.insertText("x");
    EXPECT_EQ(doc.text(), "x" + QString::fromUtf8(content));
    EXPECT_TRUE(doc.hasUnsavedChanges());
}

TEST(EditorDocumentLoad, BackgroundLoadGivesTheSameErrorsAndSmallFilesLoadAtOnce) {
    test::TempHome home;
    QByteArray binary = largeText();
    binary[100] = '\0';
    EditorDocument bad(home.write("bin.txt", binary), nullptr, nullptr, EditorDocument::Load::inBackground);
    QSignalSpy finished(&bad, &EditorDocument::loadingFinished);
    ASSERT_TRUE(test::waitFor([&] { return !finished.isEmpty(); }, 30000));
    EXPECT_EQ(bad.loadError(), EditorDocument(home.write("bin2.txt", binary)).loadError());
    EXPECT_FALSE(bad.loadError().isEmpty());
    EXPECT_EQ(bad.text(), QString());

    EditorDocument tooLarge(home.write("huge.txt", QByteArray(8 * 1024 * 1024 + 1, 'a')), nullptr, nullptr,
                            EditorDocument::Load::inBackground);
    EXPECT_FALSE(tooLarge.isLoading());
    EXPECT_FALSE(tooLarge.loadError().isEmpty());

    EditorDocument small(home.write("small.txt", "small"), nullptr, nullptr, EditorDocument::Load::inBackground);
    EXPECT_FALSE(small.isLoading());
    EXPECT_EQ(small.text(), "small");

    // A document dropped while it loads goes quietly.
    auto dropped = std::make_unique<EditorDocument>(home.write("big.txt", largeText()), nullptr, nullptr,
                                                    EditorDocument::Load::inBackground);
    dropped.reset();
}
