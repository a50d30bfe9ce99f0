#include "attention/ClaudeUsage.h"

namespace kestro {

ClaudeUsage& ClaudeUsage::shared() {
    static ClaudeUsage* usage = new ClaudeUsage;
    return *usage;
}

void ClaudeUsage::ingest(const QJsonObject& rateLimitInfo, const QDateTime& at) {
    if (rateLimitInfo.isEmpty())
        return;
    m_streamReading = Reading{rateLimitInfo, at};
    Q_EMIT changed();
}

} // namespace kestro
