#include "chat/ChatStatusReport.h"

#include "chat/engine/ChatJson.h"

namespace kestro {

ChatStatusReport ChatStatusReport::from(const QJsonObject& reply) {
    using namespace ChatJson;
    ChatStatusReport report;
    for (const QJsonObject& entry : eachObject(reply, QLatin1StringView("sections")).value_or(QList<QJsonObject>())) {
        Section section{string(entry, QLatin1StringView("title")).value_or(QString()), {}};
        for (const QJsonObject& row : eachObject(entry, QLatin1StringView("rows")).value_or(QList<QJsonObject>())) {
            if (const auto label = string(row, QLatin1StringView("label")))
                section.rows.append({*label, string(row, QLatin1StringView("value")).value_or(QString())});
        }
        report.sections.append(std::move(section));
    }
    return report;
}

} // namespace kestro
