#include "app/shell/OpenPanel.h"
#include "console/ConsoleTestSupport.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Answers the next file dialog as a user at the keyboard does: once the
// folder it shows is listed, types `typed` into its name field a key at a
// time and presses Return. A dialog still up long after is cancelled, so
// that a failure cannot hang the test.
void typeIntoDialog(const QString& typed) {
    QTimer::singleShot(0, [typed] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* field = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!field) {
            typeIntoDialog(typed);
            return;
        }
        auto* listing = dialog->findChild<QFileSystemModel*>();
        EXPECT_TRUE(test::waitFor(
            [&] { return listing && listing->rowCount(listing->index(dialog->directory().absolutePath())) > 0; },
            30000));
        for (const QChar key : typed) {
            QTest::keyClicks(field, QString(key));
            QCoreApplication::processEvents();
        }
        QTest::keyClick(field, Qt::Key_Return);
        QTimer::singleShot(60000, dialog, [dialog = QPointer<QFileDialog>(dialog)] {
            if (dialog)
                dialog->reject();
        });
    });
}

} // namespace

// A path typed whole into the dialog is what is chosen. Qt's own selection
// can hold a second folder then (the home folder the dialog starts in,
// when its parent's name is one letter), and its first entry was taken.
TEST(OpenPanel, APathTypedIntoTheDialogIsWhatIsChosen) {
    test::TempHome temp;
    const QString home = temp.file(QStringLiteral("h/home"));
    const QString code = home + QStringLiteral("/code");
    const QString file = temp.write(QStringLiteral("h/home/code/main.py"), "print()\n");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/bin")));
    test::EnvironmentGuard guard{{"HOME", home.toUtf8()}};

    const struct {
        QString typed;
        QString chosen;
        bool folderOnly; // the projects folder's dialog, else File > Open
    } cases[] = {
        {code, code, true},
        {QStringLiteral("~/code"), code, true},
        {code, code, false},
        {file, file, false},
        {QStringLiteral("code/main.py"), file, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeIntoDialog(c.typed);
        const std::optional<QString> chosen =
            c.folderOnly ? OpenPanel::chooseFolder(home, QStringLiteral("Use This Folder"), QStringLiteral("Choose"))
                         : OpenPanel::run();
        EXPECT_EQ(chosen.value_or(QStringLiteral("(none)")), c.chosen);
    }
}
