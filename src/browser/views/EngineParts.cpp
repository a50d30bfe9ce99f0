/*
 * Joins the web engine to the application by implementing WebParts, which hands out tabs, tool
 * runners, screens and cards under the types that interface names, and by giving WebTab a pair of
 * functions for file choosers. Both are installed during static initialisation. A chooser blocks
 * its caller in a nested event loop while it is registered under its page; closing it by page ends
 * that loop, and the caller gets an empty list.
 */
#include "browser/BrowserController.h"
#include "browser/WebParts.h"
#include "browser/WebTab.h"
#include "browser/views/BrowserScreen.h"
#include "browser/views/ViewPageCapture.h"
#include "chat/views/ChatIllustrationCard.h"
#include "chat/views/ChatWebCard.h"

#include <QFileDialog>
#include <QHash>
#include <QMimeDatabase>
#include <QPointer>
#include <QWebEngineView>

namespace kestro {

namespace {

// The file choosers shown, by the page each is for.
QHash<const QWebEnginePage*, QPointer<QFileDialog>> g_choosers;

// A page's file chooser over the window that shows the page. The chooser is
// the page's, never its view's: the view goes with the tab, which may be
// closed while the chooser waits.
QStringList chooseFiles(QWebEnginePage& page, QWebEnginePage::FileSelectionMode mode, const QStringList& oldFiles,
                        const QStringList& acceptedMimeTypes) {
    // Null when no view shows the page; the chooser then opens without a parent.
    QWebEngineView* view = QWebEngineView::forPage(&page);
    QStringList patterns;
    const QMimeDatabase types;
    for (const QString& accepted : acceptedMimeTypes) {
        // An entry with a leading dot is an extension, so ".pdf" becomes "*.pdf". Others are
        // looked up as MIME type names, and one the database does not know adds no pattern.
        if (accepted.startsWith(u'.'))
            patterns << u'*' + accepted;
        else
            patterns << types.mimeTypeForName(accepted).globPatterns();
    }
    // The window it is shown over may go too, and the chooser with it.
    QPointer<QFileDialog> chooser = new QFileDialog(view ? view->window() : nullptr);
    switch (mode) {
    case QWebEnginePage::FileSelectOpen:
        chooser->setFileMode(QFileDialog::ExistingFile);
        break;
    case QWebEnginePage::FileSelectOpenMultiple:
        chooser->setFileMode(QFileDialog::ExistingFiles);
        break;
    case QWebEnginePage::FileSelectUploadFolder:
        chooser->setFileMode(QFileDialog::Directory);
        break;
    case QWebEnginePage::FileSelectSave:
        // AnyFile accepts a name that does not exist yet, which saving needs.
        chooser->setFileMode(QFileDialog::AnyFile);
        chooser->setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    if (!oldFiles.isEmpty())
        chooser->selectFile(oldFiles.first());
    // The page's patterns come first and so are the filter in force at the start; the second lets
    // the user pick something else. Without patterns the dialog keeps its default filter.
    if (!patterns.isEmpty())
        chooser->setNameFilters({patterns.join(u' '), QFileDialog::tr("All Files (*)")});
    // Registered before exec(), which does not return until the dialog ends; closeChooser can find
    // it only in that time.
    g_choosers.insert(&page, chooser);
    QStringList chosen;
    // The parent window may be destroyed while exec() runs its event loop and take the dialog
    // along, so the pointer is tested again before it is read.
    if (chooser->exec() == QDialog::Accepted && chooser)
        chosen = chooser->selectedFiles();
    g_choosers.remove(&page);
    // Does nothing if the window has already destroyed the dialog, as the QPointer is then null.
    delete chooser;
    return chosen;
}

// Rejecting makes exec() return in chooseFiles, which removes the entry and deletes the dialog;
// deleting it here would cut in on that. A page without a chooser yields null and is passed over.
void closeChooser(QWebEnginePage& page) {
    if (QFileDialog* chooser = g_choosers.value(&page))
        chooser->reject();
}

// The web engine's parts as the application asks for them.
class EngineParts final : public WebParts {
public:
    std::shared_ptr<BrowserTab> browserTab(const std::optional<QUrl>& url) override {
        return std::make_shared<WebTab>(url);
    }

    std::unique_ptr<BrowserToolRunner> browserTools(BrowserTabHost& host) override {
        auto controller = std::make_unique<BrowserController>(host);
        // Set while the concrete type is at hand, since the caller receives the controller as a
        // BrowserToolRunner.
        controller->setCapture(std::make_shared<ViewPageCapture>());
        return controller;
    }

    QWidget* browserScreen(BrowserTab& tab, QWidget* parent, std::function<QString()> projectFolder) override {
        return new BrowserScreen(tab, parent, std::move(projectFolder));
    }

    QWidget* embedCard(const QUrl& url, QWidget* parent) override { return new ChatEmbedCard(url, parent); }

    QWidget* webPlayerCard(const QUrl& url, std::optional<int> height, QWidget* parent) override {
        return new ChatWebPlayerCard(url, height, parent);
    }

    QWidget* illustrationCard(const ChatMedia& media, QWidget* parent) override {
        return new ChatIllustrationCard(media, parent);
    }

    // A null card or one of another kind is left alone.
    void setIllustration(QWidget* card, const ChatMedia& media) override {
        if (auto* illustration = qobject_cast<ChatIllustrationCard*>(card))
            illustration->setMedia(media);
    }

    // Views that do not belong to the web engine, and null, are ignored.
    void edit(QWidget* view, Edit edit) override {
        auto* web = qobject_cast<QWebEngineView*>(view);
        if (!web)
            return;
        switch (edit) {
        case Edit::undo:
            web->triggerPageAction(QWebEnginePage::Undo);
            break;
        case Edit::redo:
            web->triggerPageAction(QWebEnginePage::Redo);
            break;
        case Edit::cut:
            web->triggerPageAction(QWebEnginePage::Cut);
            break;
        case Edit::copy:
            web->triggerPageAction(QWebEnginePage::Copy);
            break;
        case Edit::paste:
            web->triggerPageAction(QWebEnginePage::Paste);
            break;
        case Edit::selectAll:
            web->triggerPageAction(QWebEnginePage::SelectAll);
            break;
        }
    }

    // Compares pages because webView() gives the tab's page, not a widget. A null or foreign view
    // shows no tab.
    bool shows(const QWidget* view, const BrowserTab& tab) override {
        const auto* web = qobject_cast<const QWebEngineView*>(view);
        return web && web->page() == tab.webView();
    }
};

// Installed as the parts load: as the module opens, or as a program that
// links them starts.
EngineParts g_parts;
// The constant exists so that its initialiser runs at load. It must stay below g_parts and
// g_choosers: within one source file, dynamic initialisation follows the order of definition.
const bool g_installed = [] {
    WebParts::install(&g_parts);
    WebTab::setFileChooser({&chooseFiles, &closeChooser});
    return true;
}();

} // namespace

} // namespace kestro
