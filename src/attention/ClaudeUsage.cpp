#include "attention/ClaudeUsage.h"

#include "attention/Demo.h"

#include <QTimer>

namespace kestro {

namespace {

// Stores `value` and notifies only when it differs from what is there.
template <typename T>
void assign(ClaudeUsage* model, T& field, const T& value, void (ClaudeUsage::*changed)()) {
    if (field == value)
        return;
    field = value;
    Q_EMIT(model->*changed)();
}

} // namespace

ClaudeUsage::Services ClaudeUsage::Services::live() {
    Services s;
    s.now = [] { return QDateTime::currentDateTimeUtc(); };
    s.repeat = [](QObject* owner, std::chrono::milliseconds interval, std::function<void()> tick) {
        auto* timer = new QTimer(owner);
        timer->setInterval(interval);
        QObject::connect(timer, &QTimer::timeout, owner, std::move(tick));
        timer->start();
    };
    s.read = [](const QDateTime& now, const QList<UsageReader::Reading>& extra) {
        return UsageReader::read(now, extra);
    };
    s.demoActive = [] { return Demo::isActive(); };
    return s;
}

ClaudeUsage::ClaudeUsage(Services services, QObject* parent) : QObject(parent), m_services(std::move(services)) {}

ClaudeUsage::~ClaudeUsage() = default;

ClaudeUsage& ClaudeUsage::shared() {
    static ClaudeUsage* usage = new ClaudeUsage(Services::live());
    return *usage;
}

void ClaudeUsage::start() {
    if (m_started)
        return;
    m_started = true;
    refresh();
    m_services.repeat(this, refreshInterval, [this] { refresh(); });
}

void ClaudeUsage::refresh() {
    if (m_services.demoActive()) {
        m_reading.cancel();
        apply(Demo::usage(m_services.now()));
        return;
    }
    QList<UsageReader::Reading> extra;
    if (m_chatReading)
        extra.append(*m_chatReading);
    // The worker gets copies only; the result is dropped when the model is
    // gone or a newer refresh has begun.
    m_reading.start([read = m_services.read, now = m_services.now, extra] { return read(now(), extra); },
                    [this](const UsageReader::Snapshot& snapshot) { apply(snapshot); });
}

void ClaudeUsage::ingest(const QJsonObject& rateLimitInfo, const QDateTime& at) {
    QStringList labels;
    for (const Limit& row : m_modelWeeks)
        labels.append(row.label);
    if (const auto reading = UsageReader::parseRateLimitInfo(rateLimitInfo, at, labels))
        push(*reading);
}

void ClaudeUsage::ingestUsage(const QJsonObject& usage, const QDateTime& at) {
    const QJsonValue limits = usage.value(QStringLiteral("rate_limits"));
    if (!limits.isObject())
        return;
    if (const auto reading = UsageReader::parseUtilization(limits.toObject(), at))
        push(*reading);
}

void ClaudeUsage::push(const UsageReader::Reading& reading) {
    m_chatReading = reading;
    refresh();
}

QList<ClaudeUsage::Limit> ClaudeUsage::limits() const {
    QList<Limit> all;
    if (m_session)
        all.append(*m_session);
    if (m_week)
        all.append(*m_week);
    all.append(m_modelWeeks);
    return all;
}

void ClaudeUsage::apply(const UsageReader::Snapshot& s) {
    assign(this, m_accountName, s.accountName, &ClaudeUsage::accountNameChanged);
    assign(this, m_email, s.email, &ClaudeUsage::emailChanged);
    assign(this, m_plan, s.plan, &ClaudeUsage::planChanged);
    assign(this, m_planTier, s.planTier, &ClaudeUsage::planTierChanged);
    assign(this, m_session, s.session, &ClaudeUsage::sessionChanged);
    assign(this, m_week, s.week, &ClaudeUsage::weekChanged);
    assign(this, m_modelWeeks, s.modelWeeks, &ClaudeUsage::modelWeeksChanged);
    assign(this, m_updatedAt, s.updatedAt, &ClaudeUsage::updatedAtChanged);
}

} // namespace kestro
