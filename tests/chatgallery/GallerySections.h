#pragma once

#include "chat/engine/ChatMessage.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace kestro::gallery {

// One view of the gallery, made with fixture data into `parent` (a column
// that scrolls, inside the chat's context). Add a section for each new
// chat view, with data that shows all its states.
struct Section {
    QString name;
    QString description;
    std::function<QWidget*(QWidget* parent)> make;
};

const std::vector<Section>& sections();
// The cards above the composer (GalleryCards.cpp).
std::vector<Section> cardSections();
// The status strip and the subagent list (GalleryStatus.cpp).
std::vector<Section> statusSections();

// A fixture file's text (tests/fixtures/…).
QString fixture(const QString& relative);
// The messages of a recorded stream (tests/fixtures/…).
QList<ChatMessage> transcript(const QString& relative);

} // namespace kestro::gallery
