#include "platform/SharedDefaults.h"

#include <QMutex>
#include <QMutexLocker>

#include <map>

namespace kestro::Shared {

Defaults& defaults() {
    static QMutex mutex;
    static std::map<Defaults*, Defaults*> chosen; // per settings folder, decided once
    Defaults& suite = Defaults::domain(QString::fromLatin1(kSuiteName));
    QMutexLocker locker(&mutex);
    auto it = chosen.find(&suite);
    if (it == chosen.end())
        it = chosen.emplace(&suite, suite.isUsable() ? &suite : &Defaults::standard()).first;
    return *it->second;
}

} // namespace kestro::Shared
