#pragma once

// Whether the process that drew a page ended and no load has ended since:
// what is sent to the page then gets no answer. The page's tab keeps the
// mark on the page; page scripts and captures read it.

#include <QVariant>
#include <QWebEnginePage>

namespace kestro {

inline constexpr char kRendererEndedProperty[] = "kestroRendererEnded";

inline bool rendererEndedOf(const QWebEnginePage* page) {
    return page && page->property(kRendererEndedProperty).toBool();
}

inline void setRendererEndedOf(QWebEnginePage* page, bool ended) {
    if (page)
        page->setProperty(kRendererEndedProperty, ended);
}

} // namespace kestro
