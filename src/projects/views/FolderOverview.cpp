#include "projects/views/FolderOverview.h"

#include "kit/Shades.h"
#include "platform/PathText.h"

#include <QPainter>

namespace kestro {

FolderOverview::FolderOverview(std::function<void()> createFile, QWidget* parent) : UnavailableView(parent) {
    setObjectName(QStringLiteral("folderOverview"));
    setSymbol(QStringLiteral("folder"));
    setDescription(QStringLiteral("Choose a file from the sidebar, or start a new one."));
    setAction(QStringLiteral("New File\u2026"), std::move(createFile));
    useGlassAction();
}

void FolderOverview::setFolder(const QString& folder) { setTitle(folder.isEmpty() ? QString() : PathText::displayName(folder)); }

void FolderOverview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Shades::textBackground(this));
}

} // namespace kestro
