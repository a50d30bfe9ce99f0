/*
 * Builds the home entry on first use and hands out that same constant instance afterwards, its
 * space carrying the same name as the item.
 */
#include "projects/SwitcherItem.h"

#include "shared/KestroGlyph.h"

namespace kestro {

const SwitcherItem& SwitcherItem::home() {
    static const SwitcherItem item = [] {
        SwitcherItem home;
        home.id = QString::fromLatin1(kHomeID);
        home.name = QStringLiteral("Kestro");
        home.space.name = home.name;
        home.space.customColor = CustomColor::fromColor(KestroGlyph::color());
        return home;
    }();
    return item;
}

} // namespace kestro
