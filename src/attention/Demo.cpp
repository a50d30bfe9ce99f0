#include "attention/Demo.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace kestro::Demo {

namespace {

bool isTruthy(const QString& value) {
    const QString v = value.toLower();
    return v == u"1" || v == u"yes" || v == u"true" || v == u"on";
}

bool resolve() {
    if (isTruthy(qEnvironmentVariable("KESTRO_DEMO")))
        return true;
    const QStringList arguments = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    const qsizetype at = arguments.indexOf(QStringLiteral("-KestroDemo"));
    return at >= 0 && at + 1 < arguments.size() && isTruthy(arguments.at(at + 1));
}

} // namespace

bool isActive() {
    static const bool active = resolve();
    return active;
}

} // namespace kestro::Demo
