#include "app/shell/WelcomeView.h"

#include "app/Workspace.h"
#include "app/shell/PlaceholderParts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestro {

WelcomeView::WelcomeView(Workspace& workspace, QWidget* parent) : QWidget(parent) {
    using namespace PlaceholderParts;
    setObjectName(QStringLiteral("welcomeView"));
    auto* column = centredColumn(this);
    column->addWidget(text(QStringLiteral("Open a folder to start writing."), 17, true, this));
    auto* open = button(QStringLiteral("Open Folder…"), this);
    connect(open, &QPushButton::clicked, this, [&workspace] { workspace.presentOpenPanel(); });
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addWidget(recentList(workspace, this));
    column->addWidget(text(QStringLiteral("You can also drop a folder anywhere on this window."), 12, false, this));
}

} // namespace kestro
