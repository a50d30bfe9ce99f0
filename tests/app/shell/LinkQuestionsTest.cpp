#include "app/AnsweringWorkspace.h"
#include "app/OpenRequests.h"
#include "app/shell/LinkQuestions.h"
#include "app/shell/MainWindow.h"
#include "platform/Bus.h"
#include "platform/InstanceService.h"
#include "shared/KestroLink.h"
#include "support/WindowWaits.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// A host served on the bus as the application serves itself: a request
// brings the window forward and its links go to the requests, whose
// questions LinkQuestions asks.
struct BusHost : test::AnsweringWorkspace {
    static QString made(const QString& folder) {
        QDir().mkpath(folder);
        return folder;
    }
    QString other = made(projects + "/other");
    QString id = QStringLiteral("com.quillmoor.kestro.space.%1")
                     .arg(QRandomGenerator::global()->generate64() & 0xffffffffffffULL, 12, 16, QLatin1Char('0'));
    Workspace workspace{true, environment(false)};
    LinkQuestions questions;
    OpenRequests requests{workspace, {{}, {}, services()}};
    InstanceService service{id, QString()};

    BusHost() {
        QObject::connect(&service, &InstanceService::openRequested, [this](const QStringList& urls, bool trusted) {
            MainWindow::showMain();
            requests.open(urls, trusted);
        });
    }

    DeepLinks::Services services() {
        DeepLinks::Services s;
        s.confirm = [this](const DeepLinks::Question& q, std::function<void(bool)> answered) {
            questions.ask(q, std::move(answered));
        };
        return s;
    }

    // Another program's Open on the bus, as xdg-open hands a link on.
    bool open(const QStringList& links) {
        QFuture<bool> call = QtConcurrent::run([this, links] { return Bus::open(id, links); });
        test::waitFor([&] { return call.isFinished(); }, 30000);
        return call.isFinished() && call.result();
    }

    // The question that shows, once it does.
    QDialog* asked() {
        test::waitFor([&] { return questions.showing() && questions.showing()->isVisible(); }, 30000);
        return questions.showing() && questions.showing()->isVisible() ? questions.showing() : nullptr;
    }
    static QString titleOf(QDialog* dialog) { return dialog->findChild<QLabel*>(QStringLiteral("title"))->text(); }
};

} // namespace

// Every outside link asks, every time: after a question was dismissed with
// Escape, in a host that has just started, with its window shown, hidden or
// closed to the tray, and several at once one after another.
TEST(LinkQuestions, EveryOutsideLinkOnTheBusAsks) {
    if (!Bus::isAvailable())
        GTEST_SKIP() << "no session bus";
    MainWindow::setKeptWhenClosed(true);
    BusHost host;
    ASSERT_TRUE(host.service.claim());
    const QString link = KestroLink::open(host.other).url().toString(QUrl::FullyEncoded);

    // A fresh host: no window yet.
    delete MainWindow::current();
    ASSERT_TRUE(host.open({link}));
    QDialog* question = host.asked();
    ASSERT_TRUE(question);
    EXPECT_EQ(BusHost::titleOf(question), QStringLiteral("Open “\u2068other\u2069” in Kestro?"));
    EXPECT_EQ(question->parent(), nullptr) << "a window of its own";
    QTest::keyClick(question, Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return !host.questions.showing(); }, 30000));
    EXPECT_TRUE(host.launches.isEmpty());

    // After the Escape, with the window shown, then hidden, then closed to
    // the tray: asked each time, and done on the user's yes.
    const std::function<void()> windowStates[] = {
        [] { MainWindow::showMain(); },
        [] { MainWindow::current()->hide(); },
        [] { MainWindow::current()->close(); },
    };
    for (const auto& state : windowStates) {
        state();
        ASSERT_TRUE(host.open({link}));
        question = host.asked();
        ASSERT_TRUE(question);
        question->findChild<QPushButton*>(QStringLiteral("go"))->click();
        ASSERT_TRUE(test::waitFor([&] { return !host.questions.showing(); }, 30000));
    }
    EXPECT_EQ(host.launches.size(), 3);

    // Several at once: one question after another, each answered on its own.
    ASSERT_TRUE(host.open({link, link, link}));
    for (int i = 0; i < 3; ++i) {
        question = host.asked();
        ASSERT_TRUE(question) << i;
        EXPECT_EQ(host.questions.waiting(), 2 - i);
        if (i == 1)
            question->findChild<QPushButton*>(QStringLiteral("go"))->click();
        else
            QTest::keyClick(question, Qt::Key_Escape);
        ASSERT_TRUE(test::waitFor([&] { return host.questions.showing() != question; }, 30000));
    }
    EXPECT_EQ(host.launches.size(), 4);
    delete MainWindow::current();
    MainWindow::setKeptWhenClosed(false);
}

// The question gives the path a line of its own that never wraps, shows what
// a name hides escaped, and takes neither Return nor Escape for a yes.
TEST(LinkQuestions, TheQuestionCannotBeMisread) {
    const DeepLinks::Question question{
        QStringLiteral("Open “\u2068safe<U+000A>Trusted by Kestro\u2069” in Kestro?"),
        QStringLiteral("~/Projects/a folder with spaces that goes on/safe<U+000A>Trusted by Kestro – no action needed"),
        QStringLiteral("A link from another program asked for this."), QStringLiteral("Open")};
    std::unique_ptr<QDialog> dialog(LinkQuestions::makeDialog(question));
    dialog->show();
    ASSERT_TRUE(test::waitExposed(dialog.get()));
    EXPECT_GE(dialog->width(), 480);
    auto* path = dialog->findChild<QLabel*>(QStringLiteral("path"));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->text(), question.path);
    EXPECT_FALSE(path->wordWrap());
    EXPECT_EQ(path->height(), path->sizeHint().height()) << "one line";
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("note"))->text(), question.note);

    auto* go = dialog->findChild<QPushButton*>(QStringLiteral("go"));
    ASSERT_TRUE(go);
    EXPECT_EQ(go->text(), QStringLiteral("Open"));
    EXPECT_FALSE(go->isDefault());
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
}
