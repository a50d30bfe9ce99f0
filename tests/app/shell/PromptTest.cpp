#include "app/shell/Prompt.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

struct Seen {
    QStringList buttons;
    QString selected;
    QSize fieldSize;
    QString fieldHeard; // the field's name and description for screen readers
    int fieldNeeds = 0; // the height the field's font asks for
};

// Answers the next prompt: waits for the dialog, notes what it shows, types
// `typed` (when not null) and presses Return or clicks `click`.
void answerPrompt(Seen* seen, const QString& typed, const QString& click = {}) {
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            answerPrompt(seen, typed, click);
            return;
        }
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("name"));
        // The dialog sets its selection in a call it queued before it
        // showed: a call queued now runs after it.
        bool settled = false;
        QTimer::singleShot(0, field, [&settled] { settled = true; });
        EXPECT_TRUE(test::waitFor([&] { return settled; }, 30000));
        if (seen) {
            for (auto* b : dialog->findChildren<QPushButton*>())
                seen->buttons << b->text();
            seen->selected = field->selectedText();
            seen->fieldSize = field->size();
            seen->fieldNeeds = field->sizeHint().height();
            QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(field);
            seen->fieldHeard = heard->text(QAccessible::Name) + u'|' + heard->text(QAccessible::Description);
        }
        if (!typed.isNull()) {
            field->clear();
            QTest::keyClicks(field, typed);
        }
        if (click.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Return);
            return;
        }
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == click)
                b->click();
    });
}

} // namespace

TEST(Prompt, NewItemPromptAcceptsTrimmedNames) {
    struct Case {
        QString typed;
        std::optional<QString> result;
    };
    const Case cases[] = {
        {"notes.md", QStringLiteral("notes.md")},
        {"   spaced name  ", QStringLiteral("spaced name")},
        {"    ", std::nullopt},
        {"", std::nullopt},
        {"a/b", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Seen seen;
        answerPrompt(&seen, c.typed);
        EXPECT_EQ(Prompt::text("New File", "Enter a name", "untitled", ""), c.result);
        EXPECT_EQ(seen.buttons, QStringList({"Create", "Cancel"}));
        EXPECT_EQ(seen.fieldSize, QSize(260, 24));
        EXPECT_EQ(seen.fieldHeard, "New File|Enter a name");
    }
}

// The field is 24 high for the usual font; a large desktop font must not
// clip the text typed into it.
TEST(Prompt, FieldGrowsForALargeFont) {
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPixelSize(21); // a 16 pt desktop font
    QApplication::setFont(large);
    Seen seen;
    answerPrompt(&seen, "big");
    EXPECT_EQ(Prompt::text("New File", "Enter a name", "untitled", ""), QStringLiteral("big"));
    QApplication::setFont(before);
    EXPECT_EQ(seen.fieldSize.width(), 260);
    EXPECT_GT(seen.fieldSize.height(), 24);
    EXPECT_GE(seen.fieldSize.height(), seen.fieldNeeds);
}

TEST(Prompt, CancelGivesNothing) {
    answerPrompt(nullptr, "typed anyway", "Cancel");
    EXPECT_EQ(Prompt::text("New Folder", "", "", ""), std::nullopt);
    answerPrompt(nullptr, QString(), "Cancel");
    EXPECT_EQ(Prompt::text("Rename", "", "", "keep.txt"), std::nullopt);
}

TEST(Prompt, RenameSelectsTheBaseName) {
    struct Case {
        QString initial;
        QString selected;
    };
    const Case cases[] = {
        {"notes.md", "notes"},
        {"archive.tar.gz", "archive.tar"},
        {"Makefile", "Makefile"},
        {".bashrc", ".bashrc"},
        {"trailing.", "trailing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial.toStdString());
        Seen seen;
        answerPrompt(&seen, QString());
        EXPECT_EQ(Prompt::text("Rename", "", "", c.initial), c.initial);
        EXPECT_EQ(seen.selected, c.selected);
        EXPECT_EQ(seen.buttons, QStringList({"Rename", "Cancel"}));
    }
}
