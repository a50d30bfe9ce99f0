#pragma once

#include <QElapsedTimer>

#include <cstddef>
#include <deque>
#include <functional>

class QTimer;

namespace kestro {

// Shares one reading budget per turn of the event loop among every source
// with data waiting (the terminals), so that many of them flooding at once
// still leave the loop free to take input, paint and run timers. A turn
// reads one piece from each waiting source in turn, round robin, until the
// budget is spent; what is left waits for the next turn, and the next turn
// goes on with the source after the last one read. Main thread only.
class ReadScheduler {
public:
    class Source {
    public:
        // Reads and hands on at most `maxBytes`; false once nothing more is
        // waiting (the source then watches for data again on its own, and
        // comes back with `add`).
        virtual bool readPiece(std::size_t maxBytes) = 0;

    protected:
        ~Source() = default;
    };

    static constexpr qint64 kTurnBudgetNs = 8'000'000;
    static constexpr std::size_t kPieceBytes = 16 * 1024;

    // `clock` gives nanoseconds (a monotonic clock when unset).
    explicit ReadScheduler(qint64 budgetNs = kTurnBudgetNs, std::size_t pieceBytes = kPieceBytes,
                           std::function<qint64()> clock = {});
    ~ReadScheduler();
    ReadScheduler(const ReadScheduler&) = delete;
    ReadScheduler& operator=(const ReadScheduler&) = delete;

    // The one the terminals share.
    static ReadScheduler& shared();

    // Data is waiting in `source`: it is read in the coming turns. Adding a
    // source already waiting changes nothing.
    void add(Source* source);
    // The source goes away (or stops reading): never read again.
    void remove(Source* source);
    bool isWaiting(const Source* source) const;

    // One turn's reading; the loop runs it by itself while a source waits.
    void runTurn();

    // Counts since the start, for measuring: turns run, those that ended
    // with sources still waiting because the budget was spent, pieces read.
    struct Counts {
        quint64 turns = 0;
        quint64 turnsOverBudget = 0;
        quint64 pieces = 0;
    };
    const Counts& counts() const { return m_counts; }

private:
    qint64 now() const;

    qint64 m_budgetNs;
    std::size_t m_pieceBytes;
    std::function<qint64()> m_clock;
    QElapsedTimer m_elapsed;
    std::deque<Source*> m_waiting;
    // The source being read, and whether it was removed meanwhile.
    Source* m_reading = nullptr;
    bool m_readingRemoved = false;
    QTimer* m_turn = nullptr;
    Counts m_counts;
};

} // namespace kestro
