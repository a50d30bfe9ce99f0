/*
 * Checks the composer's small controls one at a time: the send button, the icon button, the
 * dictation row and its waveform. Widgets live on the stack or under a local window, so they go
 * when their test ends. Tests that click or that watch the animation first wait until the window
 * is exposed, while rules such as the cutting of text and the bars' heights are called as static
 * functions, with no widget made. The appearance settings are shared by the whole process, so the
 * test that changes them allows motion again when it leaves.
 */
#include "chat/views/ChatContext.h"
#include "chat/views/ComposerButton.h"
#include "chat/views/ListeningRow.h"
#include "chat/views/SendButton.h"
#include "chat/views/Waveform.h"
#include "platform/Appearance.h"
#include "platform/ColorMath.h"
#include "platform/Symbols.h"
#include "support/WindowWaits.h"

#include <QAccessible>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

// Sending wins over stopping: with something to send during a reply the button is the arrow, and
// Stop shows only when there is nothing to send. Idle with nothing to send is the one disabled,
// untinted row.
TEST(SendButton, FourStates) {
    const struct {
        bool working, canSend;
        const char* symbol;
        bool tinted, enabled;
        const char* help;
        const char* label;
    } rows[] = {
        {false, false, "arrow.up", false, false, "Send (Return)", "Send"},
        {false, true, "arrow.up", true, true, "Send (Return)", "Send"},
        {true, false, "stop.fill", true, true, "Stop (Esc)", "Stop Claude"},
        {true, true, "arrow.up", true, true, "Send (Return)", "Send"},
    };
    // One button walked through the rows, and a new one made in each state.
    SendButton walked(false, false);
    for (const auto& row : rows) {
        // The walked button carries over what the row before left on it, so a property that
        // setState did not update would fail here even though the new button passes.
        walked.setState(row.working, row.canSend);
        SendButton made(row.working, row.canSend);
        for (SendButton* b : {&walked, &made}) {
            SCOPED_TRACE(std::string(row.symbol) + (row.working ? " working" : " idle"));
            EXPECT_EQ(b->symbol(), row.symbol);
            EXPECT_EQ(b->isTinted(), row.tinted);
            EXPECT_EQ(b->isEnabled(), row.enabled);
            EXPECT_EQ(b->toolTip(), row.help);
            EXPECT_EQ(b->accessibleName(), row.label);
        }
    }
    // The rows compare symbol names only. A name with no file of its own would still pass them and
    // be drawn as the fallback.
    for (const char* symbol : {"arrow.up", "stop.fill", "mic", "mic.fill"})
        EXPECT_NE(Symbols::file(symbol), Symbols::fallbackFile()) << symbol;
}

TEST(SendButton, ClickCallsTheActionOnlyWhenEnabled) {
    int clicks = 0;
    QWidget window;
    auto* button = new SendButton(false, false, [&] { ++clicks; }, &window);
    window.show();
    ASSERT_TRUE(test::waitExposed(&window));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    // Working with nothing to send is the Stop state, which is enabled, so the same action now
    // runs.
    button->setState(true, false);
    // The corner of the square takes the click too.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks, 1);
}

TEST(ComposerButton, TintHelpAndScale) {
    QWidget window;
    ChatContext* context = ChatContext::install(&window);
    int clicks = 0;
    auto* plain = new ComposerButton("mic", "Dictate", false, [&] { ++clicks; }, &window);
    auto* tinted = new ComposerButton("mic.fill", "Stop Dictation", true, {}, &window);
    EXPECT_EQ(plain->toolTip(), plain->accessibleName());
    EXPECT_EQ(tinted->accessibleName(), "Stop Dictation");
    EXPECT_NE(plain->symbolColor(), tinted->symbolColor());
    EXPECT_EQ(plain->size(), QSize(28, 28));
    // The scale reaches buttons that already exist: 28 * 1.5 = 42. The click at (1, 40) below
    // falls outside a 28 by 28 square, so it lands only on the grown one.
    context->setScale(1.5);
    EXPECT_EQ(plain->size(), QSize(42, 42));
    window.show();
    ASSERT_TRUE(test::waitExposed(&window));
    // Anywhere in the square, not only on the symbol's strokes.
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(1, 40));
    EXPECT_EQ(clicks, 1);
}

TEST(ListeningRow, TextAndAccessibleName) {
    QWidget window;
    window.resize(300, 80);
    auto* row = new ListeningRow({}, &window);
    row->setGeometry(0, 0, 300, 60);
    EXPECT_EQ(row->shownText(), "Listening\u2026");
    EXPECT_EQ(row->accessibleName(), "Listening");
    // Blanks are something heard.
    row->setTranscript("   ");
    EXPECT_EQ(row->shownText(), "   ");
    // One blank of the label and the three that were heard: the transcript is not trimmed.
    EXPECT_EQ(row->accessibleName(), "Heard:    ");
    row->setTranscript("hello there");
    EXPECT_EQ(row->shownText(), "hello there");
    EXPECT_EQ(row->accessibleName(), "Heard: hello there");
    // Both styles read at 4.5:1 on the row's background.
    const QColor background = row->palette().color(QPalette::Window);
    EXPECT_GE(ColorMath::contrast(row->textColor(), background), 4.5);
    row->setTranscript({});
    EXPECT_GE(ColorMath::contrast(row->textColor(), background), 4.5);
    // One element: the waveform is no child of it for a screen reader.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->childCount(), 0);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(row->waveform())->state().invisible);
}

TEST(ListeningRow, LongTranscriptIsCutAtItsHead) {
    QFont font;
    font.setPixelSize(13);
    QString words;
    for (int i = 1; i <= 80; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    // Drops the blank after word80, so the checks of the end compare against a word.
    words = words.trimmed();
    const QString shown = ListeningRow::fitted(words, font, 200);
    ASSERT_TRUE(shown.startsWith(QStringLiteral("\u2026")));
    EXPECT_TRUE(shown.endsWith("word80"));
    // mid(1) takes off the ellipsis; what is left must be the unchanged tail of the words.
    EXPECT_TRUE(words.endsWith(shown.mid(1)));
    // About two lines' worth: more than one, no more than two.
    const QFontMetricsF metrics(font);
    EXPECT_GT(metrics.horizontalAdvance(shown), 200);
    EXPECT_LE(metrics.horizontalAdvance(shown), 2 * 200);
    // Short text stays whole.
    EXPECT_EQ(ListeningRow::fitted("a few words", font, 200), "a few words");
}

TEST(Waveform, BarsStayInRangeAndStillUnderReduceMotion) {
    for (double t : {0.0, 0.37, 1.0, 12.5, 7.0e8}) {
        // The floor is the larger of 3 and a quarter of the height: 4 for 16 and 25 for 100. For 2
        // the floor of 3 wins, so the bars are then taller than the height asked for.
        for (double height : {16.0, 2.0, 100.0}) {
            for (double h : Waveform::heights(height, t, false)) {
                EXPECT_GE(h, 3.0);
                EXPECT_GE(h, 0.25 * height - 1e-9);
                EXPECT_LE(h, std::max(height, 3.0) + 1e-9);
            }
        }
        for (double h : Waveform::heights(16, t, true))
            EXPECT_DOUBLE_EQ(h, 10.0);
    }
    // Bars move with time.
    EXPECT_NE(Waveform::heights(16, 1.0, false), Waveform::heights(16, 1.1, false));
}

TEST(Waveform, AnimatesOnlyWhileShownAndMotionIsAllowed) {
    // Runs on a failed ASSERT too, which returns early; reduced motion would otherwise stay on for
    // later tests in the process.
    auto restore = qScopeGuard([] { Appearance::shared().setPortalValues(std::nullopt, true); });
    Appearance::shared().setPortalValues(std::nullopt, true);
    QWidget window;
    auto* wave = new Waveform(&window);
    wave->resize(34, 16);
    EXPECT_FALSE(wave->isAnimating());
    window.show();
    ASSERT_TRUE(test::waitExposed(&window));
    EXPECT_TRUE(wave->isAnimating());
    Appearance::shared().setPortalValues(std::nullopt, false);
    ASSERT_TRUE(Appearance::shared().reduceMotion());
    EXPECT_FALSE(wave->isAnimating());
    Appearance::shared().setPortalValues(std::nullopt, true);
    // Motion is allowed again just before, so hiding alone has to stop the bars.
    wave->hide();
    EXPECT_FALSE(wave->isAnimating());
}
