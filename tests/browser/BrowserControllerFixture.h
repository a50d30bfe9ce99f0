#pragma once

#include "app/AnsweringWorkspace.h"
#include "app/WorkspaceBrowserHost.h"
#include "browser/BrowserControl.h"
#include "browser/BrowserController.h"
#include "browser/BrowserTab.h"
#include "browser/ControlServer.h"
#include "browser/ControlSocket.h"
#include "browser/PageServer.h"
#include "app/WorkspaceTab.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/ShellQuote.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

using namespace kestro;

namespace browser_test {

inline QJsonObject object(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

inline QString text(const ToolOutput& output) { return output.content.first().toObject().value("text").toString(); }

// The output's text, with "error: " in front when it failed.
inline QString outcome(const ToolOutput& output) { return (output.isError ? "error: " : "") + text(output); }

// A project workspace with pages on 127.0.0.1 and a controller for it.
struct Fixture {
    test::AnsweringWorkspace project;
    Workspace workspace{false, project.environment()};
    WorkspaceBrowserHost host{workspace};
    BrowserController controller{host};
    test::PageServer pages;

    Fixture() {
        pages.pages["/a"] = "<title>Page A</title><p>a</p>";
        pages.pages["/b"] = "<title>Page B</title><p>b</p>";
        pages.pages["/c"] = "<title>Page C</title><p>c</p>";
    }

    ToolOutput run(const QString& tool, const QByteArray& arguments = "{}") {
        return QCoro::waitFor(controller.run(tool, object(arguments)));
    }
    QString call(const QString& tool, const QByteArray& arguments = "{}") { return outcome(run(tool, arguments)); }
    // The outcome of a call that would hang were what ends it broken: none
    // when it gave none within `limit`.
    std::optional<QString> callWithin(std::chrono::milliseconds limit, const QString& tool,
                                      const QByteArray& arguments = "{}") {
        auto answer = std::make_shared<std::optional<QString>>();
        QCoro::connect(controller.run(tool, object(arguments)), &controller,
                       [answer](const ToolOutput& output) { *answer = outcome(output); });
        test::waitFor([&] { return answer->has_value(); }, int(limit.count()));
        return *answer;
    }

    // Opens a browser tab on a page and waits for its load.
    BrowserTab* openLoaded(const QString& path) {
        BrowserTab* tab = workspace.openTabs().openBrowserTab(pages.url(path));
        EXPECT_TRUE(test::waitFor([&] { return !tab->isLoading() && tab->title() != "New Tab"; }, 30000));
        return tab;
    }
    QString id(const BrowserTab* tab) const { return tab->id().toString(QUuid::WithoutBraces); }
    QString shortID(const BrowserTab* tab) const { return id(tab).left(8).toLower(); }
    QStringList titles() const {
        QStringList list;
        for (const auto& tab : controller.browsers())
            list << tab->title();
        return list;
    }
};

} // namespace browser_test

using namespace browser_test;
