#include "attention/views/HookAlerts.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

const ClaudeAttention::Alert kConsent{QStringLiteral("Add the hooks?"), QStringLiteral("Why they help."),
                                      {QStringLiteral("Add Hooks"), QStringLiteral("Not Now")}};

// Runs `answer` on the alert once it is open and active, without a loop of
// its own (the alert may still be waiting inside one); gives show()'s result.
int showAnswering(const std::function<void(QMessageBox*)>& answer, QWidget** parentSeen = nullptr) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isActiveWindow() || !box->focusWidget())
            return;
        poll.stop();
        if (parentSeen)
            *parentSeen = box->parentWidget();
        answer(box);
        // Whatever the case did, the alert is closed before the test goes on.
        if (box->isVisible())
            box->done(-1);
    });
    poll.start(20);
    return HookAlerts::show(kConsent);
}

} // namespace

TEST(HookAlerts, KeysTypedAsTheAlertOpensDoNotAnswerIt) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    QWidget* parent = nullptr;
    bool stillOpen = false;
    const int pressed = showAnswering(
        [&](QMessageBox* box) {
            // What a user typing into a terminal sends: letters, a space, Return.
            for (const Qt::Key key : {Qt::Key_L, Qt::Key_S, Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
                QTest::keyClick(box->focusWidget(), key);
                if (!box->isVisible())
                    ADD_FAILURE() << "closed by key " << key << " on " << box->focusWidget()->metaObject()->className();
            }
            QApplication::processEvents();
            stillOpen = box->isVisible();
            // The text holding the focus shows no caret: it takes no typing.
            if (auto* text = qobject_cast<QLabel*>(box->focusWidget())) {
                EXPECT_FALSE(text->textInteractionFlags() & (Qt::TextSelectableByKeyboard | Qt::TextEditable));
            }
            // A deliberate Tab reaches the first button, which Space presses.
            QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
            QTest::keyClick(box->focusWidget(), Qt::Key_Space);
        },
        &parent);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(parent, &window);
}

TEST(HookAlerts, EscapeDismissesAsNotNow) {
    QWidget window;
    window.show();
    EXPECT_EQ(showAnswering([](QMessageBox* box) { QTest::keyClick(box->focusWidget(), Qt::Key_Escape); }), 1);
}

TEST(HookAlerts, AnAlertAskedBeforeAnyWindowWaitsToOpenOverIt) {
    QWidget window;
    window.resize(400, 300);
    QTimer::singleShot(300, &window, [&] { window.show(); });
    QWidget* parent = nullptr;
    showAnswering([](QMessageBox* box) { QTest::keyClick(box->focusWidget(), Qt::Key_Escape); }, &parent);
    EXPECT_EQ(parent, &window);
}
