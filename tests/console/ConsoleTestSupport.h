#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <initializer_list>
#include <utility>

namespace kestro::test {

// Sets and unsets environment variables for one test and puts the old values
// back afterwards. A null value unsets the variable.
class EnvironmentGuard {
public:
    EnvironmentGuard() = default;
    EnvironmentGuard(std::initializer_list<std::pair<QByteArray, QByteArray>> values) {
        for (const auto& [name, value] : values)
            set(name, value);
    }
    ~EnvironmentGuard() {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

    void set(const QByteArray& name, const QByteArray& value) {
        if (!m_saved.contains(name))
            m_saved.insert(name, qEnvironmentVariableIsSet(name.constData()) ? qgetenv(name.constData()) : QByteArray());
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
    void unset(const QByteArray& name) { set(name, QByteArray()); }

private:
    QHash<QByteArray, QByteArray> m_saved;
};

} // namespace kestro::test
