#include "app/shell/PlaceholderParts.h"

#include "app/Workspace.h"
#include "kit/Bind.h"
#include "kit/FontSize.h"
#include "platform/PathText.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestro::PlaceholderParts {

QLabel* text(const QString& s, double size, bool bold, QWidget* parent) {
    auto* label = new QLabel(s, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setBold(bold);
    label->setFont(FontSize::sized(f, size));
    return label;
}

QPushButton* button(const QString& title, QWidget* parent) {
    auto* b = new QPushButton(title, parent);
    b->setAccessibleName(title);
    return b;
}

QWidget* recentList(Workspace& workspace, QWidget* parent) {
    auto* list = new QWidget(parent);
    list->setObjectName(QStringLiteral("recentFolders"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    bind(&workspace, &Workspace::recentFoldersChanged, list, [list, column](Workspace& w) {
        while (QLayoutItem* item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& folder : w.recentFolders()) {
            auto* b = button(PathText::displayName(folder), list);
            b->setToolTip(QFile::decodeName(PathText::bytes(folder)));
            b->setFlat(true);
            QObject::connect(b, &QPushButton::clicked, list, [&w, folder] { w.open(folder); });
            column->addWidget(b);
        }
    });
    return list;
}

QVBoxLayout* centredColumn(QWidget* view) {
    auto* column = new QVBoxLayout(view);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignCenter);
    return column;
}

} // namespace kestro::PlaceholderParts
