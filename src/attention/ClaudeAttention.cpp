#include "attention/ClaudeAttention.h"

#include "platform/Paths.h"
#include "platform/Uuid.h"

#include <QFile>

namespace kestro {

QString ClaudeAttention::directory() { return Paths::supportFolder() + QStringLiteral("/Attention"); }

void ClaudeAttention::clear(const QString& pane) {
    // The key becomes a file name: only a UUID may name one.
    if (!Uuid::parse(pane))
        return;
    QFile::remove(directory() + u'/' + pane);
}

bool ClaudeAttention::installHooks(bool asking) {
    Q_UNUSED(asking)
    return false;
}

} // namespace kestro
