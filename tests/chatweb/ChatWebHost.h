#pragma once

#include "chat/views/ChatContext.h"
#include "chat/views/ChatWebView.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <memory>

namespace kestro::test {

// A window with a scroll area, as the transcript is, whose tall column holds
// the web views under test; browser tabs the views open are recorded. The
// chat's project is the temporary home.
struct ChatWebHost {
    ChatWebHost() {
        ChatContext* context = ChatContext::install(&window);
        context->setMediaRoutes({[this](const QUrl& url) { tabs << url; }, {}, {}});
        context->setFolder(home.path());
        area = new QScrollArea(&window);
        column = new QWidget;
        column->setFixedSize(640, 3000);
        area->setWidget(column);
        area->setGeometry(0, 0, 700, 500);
        window.resize(700, 500);
        window.show();
    }

    ChatWebView* make(const ChatWebContent& content, bool passesScroll = true, int token = 0,
                      ChatWebView::HeightHandler onHeight = {}) {
        auto* view = new ChatWebView(content, passesScroll, token, std::move(onHeight), column);
        view->setGeometry(20, 20, 600, 300);
        view->show();
        return view;
    }

    // Runs `code` in the page and gives its value.
    static QVariant js(QWebEnginePage* page, const QString& code) {
        auto state = std::make_shared<std::pair<bool, QVariant>>();
        page->runJavaScript(code, [state](const QVariant& value) { *state = {true, value}; });
        EXPECT_TRUE(waitFor([&] { return state->first; }, 30000)) << code.toStdString();
        return state->second;
    }
    static QVariant js(ChatWebView* view, const QString& code) { return js(view->page(), code); }

    // Waits until the script's value is true.
    static bool until(ChatWebView* view, const QString& condition, int timeoutMs = 30000) {
        return waitFor([&] { return js(view, condition).toBool(); }, timeoutMs);
    }

    // Loaded past the blank document every page starts with.
    static bool loaded(ChatWebView* view) {
        return until(view, QStringLiteral("location.href !== 'about:blank' && document.readyState === 'complete'"),
                     60000);
    }

    // Drawn at least once: the engine routes input to a page only then.
    static bool drawn(ChatWebView* view) {
        js(view, QStringLiteral("window.drawn = false; requestAnimationFrame(function () {"
                                " requestAnimationFrame(function () { window.drawn = true; }); })"));
        return until(view, QStringLiteral("window.drawn === true"), 60000);
    }

    // A real click of the mouse in the middle of the element `selector`.
    static void click(ChatWebView* view, const QString& selector) {
        const QVariantList centre =
            js(view, QStringLiteral("(function(){ var r = document.querySelector('%1').getBoundingClientRect();"
                                    " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                         .arg(selector))
                .toList();
        ASSERT_EQ(centre.size(), 2) << selector.toStdString();
        const QPoint at(qRound(centre[0].toDouble()), qRound(centre[1].toDouble()));
        QWidget* input = view->focusProxy();
        ASSERT_TRUE(input);
        QTest::mouseClick(input, Qt::LeftButton, {}, at);
    }

    // The question a page's chosen address raises, once it shows.
    QMessageBox* question() const {
        QMessageBox* shown = nullptr;
        waitFor([&] {
            for (QMessageBox* box : window.findChildren<QMessageBox*>())
                if (box->isVisible())
                    shown = box;
            return shown != nullptr;
        }, 30000);
        return shown;
    }
    // The question's button that goes ahead.
    static QAbstractButton* goAhead(QMessageBox* question) {
        for (QAbstractButton* button : question->buttons())
            if (question->buttonRole(button) == QMessageBox::AcceptRole)
                return button;
        return nullptr;
    }
    // Whether any question shows now.
    bool asks() const {
        for (QMessageBox* box : window.findChildren<QMessageBox*>())
            if (box->isVisible())
                return true;
        return false;
    }

    TempHome home;
    QWidget window;
    QScrollArea* area;
    QWidget* column;
    QList<QUrl> tabs;
};

} // namespace kestro::test
