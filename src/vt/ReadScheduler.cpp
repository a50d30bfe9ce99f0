#include "vt/ReadScheduler.h"

#include <QTimer>

#include <algorithm>

namespace kestro {

ReadScheduler::ReadScheduler(qint64 budgetNs, std::size_t pieceBytes, std::function<qint64()> clock)
    : m_budgetNs(budgetNs), m_pieceBytes(pieceBytes), m_clock(std::move(clock)), m_turn(new QTimer) {
    m_elapsed.start();
    // A zero timer fires once per turn of the loop, after what else the turn
    // had to do (input, painting, other timers).
    m_turn->setSingleShot(true);
    m_turn->setInterval(0);
    QObject::connect(m_turn, &QTimer::timeout, m_turn, [this] { runTurn(); });
}

ReadScheduler::~ReadScheduler() { delete m_turn; }

ReadScheduler& ReadScheduler::shared() {
    // Never destroyed: terminals may still leave it as the application ends.
    static auto* scheduler = new ReadScheduler;
    return *scheduler;
}

qint64 ReadScheduler::now() const { return m_clock ? m_clock() : m_elapsed.nsecsElapsed(); }

void ReadScheduler::add(Source* source) {
    if (source == m_reading || isWaiting(source))
        return;
    m_waiting.push_back(source);
    if (!m_turn->isActive())
        m_turn->start();
}

void ReadScheduler::remove(Source* source) {
    if (source == m_reading)
        m_readingRemoved = true;
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), source), m_waiting.end());
}

bool ReadScheduler::isWaiting(const Source* source) const {
    return std::find(m_waiting.begin(), m_waiting.end(), source) != m_waiting.end();
}

void ReadScheduler::runTurn() {
    // A source's output may open a nested loop: the outer turn goes on.
    if (m_reading)
        return;
    const qint64 start = now();
    ++m_counts.turns;
    while (!m_waiting.empty()) {
        m_reading = m_waiting.front();
        m_waiting.pop_front();
        m_readingRemoved = false;
        const bool more = m_reading->readPiece(m_pieceBytes);
        ++m_counts.pieces;
        if (more && !m_readingRemoved)
            m_waiting.push_back(m_reading);
        m_reading = nullptr;
        if (now() - start >= m_budgetNs) {
            m_counts.turnsOverBudget += !m_waiting.empty();
            break;
        }
    }
    if (!m_waiting.empty() && !m_turn->isActive())
        m_turn->start();
}

} // namespace kestro
