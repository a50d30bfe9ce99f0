#include "files/EditorDocumentEdits.h"
#include "support/TestSupport.h"

#include <QPlainTextDocumentLayout>

#include <gtest/gtest.h>

using namespace kestro;

// The text follows every edit also under the plain-text layout a view installs.
TEST(EditorDocument, TracksEveryEditUnderAViewsLayout) {
    test::TempHome home;
    const QString path = home.write("t.txt", "first line\nsecond\u00a0line\n\nlast");
    EditorDocument doc(path);
    doc.textDocument()->setDocumentLayout(new QPlainTextDocumentLayout(doc.textDocument()));
    test::expectEveryEditTracked(doc, 7);
}
