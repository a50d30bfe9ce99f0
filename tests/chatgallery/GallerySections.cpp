#include "GallerySections.h"

#include "chat/views/ChatMarkdown.h"

#include <QFile>

namespace kestro::gallery {

QString fixture(const QString& relative) {
    QFile file(QStringLiteral(KESTRO_FIXTURES_DIR "/") + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const std::vector<Section>& sections() {
    static const std::vector<Section> all{
        {"markdown", "A reply with every block kind, as the chat draws it",
         [](QWidget* parent) {
             auto* view = new ChatMarkdown(parent);
             view->setText(fixture(QStringLiteral("chat/markdown-reply.md")));
             return view;
         }},
    };
    return all;
}

} // namespace kestro::gallery
