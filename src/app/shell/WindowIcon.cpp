#include "app/shell/WindowIcon.h"

#include "spaces/AppIconArt.h"
#include "spaces/SpaceApps.h"
#include "spaces/SpaceTheme.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

namespace kestro {

void setSpaceWindowIcon(const SpaceTheme& space, const QString& name) {
    QImage image = SpaceApps::iconArt(space, name).render(512);
    if (image.isNull()) {
        image = QImage(512, 512, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

} // namespace kestro
