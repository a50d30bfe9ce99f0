/*
 * Builds the context menu of a project in its constructor: each entry captures its own copy of the
 * folder or callback, so the menu keeps no members and a chosen entry needs nothing from the view
 * that opened it.
 */
#include "projects/views/ProjectMenu.h"

#include "platform/Reveal.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kestro {

ProjectMenu::ProjectMenu(const QString& folder, const QString& name, bool isRunning, std::function<void()> open,
                         QWidget* parent, Revealer reveal)
    : QMenu(parent) {
    if (!reveal)
        reveal = &Reveal::inFileManager;
    // A name may hold "&", which a menu would read as a mnemonic.
    QString title = openTitle(name, isRunning);
    // Qt shows a doubled ampersand as one plain character: "Switch to R&D" becomes "Switch to
    // R&&D" here and reads as it should.
    title.replace(u'&', QStringLiteral("&&"));
    addAction(title, this, [open = std::move(open)] {
        if (open)
            open();
    });
    addSeparator();
    addAction(QStringLiteral("Reveal in File Manager"), this, [folder, reveal = std::move(reveal)] { reveal(folder); });
    addAction(QStringLiteral("Copy Path"), this, [folder] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(folder);
    });
}

QString ProjectMenu::openTitle(const QString& name, bool isRunning) {
    return isRunning ? QStringLiteral("Switch to ") + name : QStringLiteral("Open");
}

} // namespace kestro
