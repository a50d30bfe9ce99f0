#pragma once

// What the chat benchmarks share. Long transcripts made from the recorded
// conversations of the test fixtures (markdown with code cards and tables,
// tool cards, groups, thinking, user bubbles) repeated under ids of their
// own.
#include "LoadAverage.h"
#include "chat/engine/ChatProtocol.h"
#include "chat/engine/ChatTranscript.h"

#include <QBuffer>
#include <QFile>
#include <QList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace kestro::bench {

inline QByteArray fixtureBytes(const QString& name) {
    QFile file(QStringLiteral(KESTRO_FIXTURES_DIR "/chat/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One round of recorded conversations and a markdown reply, as messages.
inline QList<ChatMessage> oneRound() {
    QList<ChatMessage> round;
    for (const char* name : {"thinking", "bash", "searches", "edit", "write-file", "subagent"}) {
        QByteArray bytes = fixtureBytes(QStringLiteral("%1.session.jsonl").arg(QLatin1String(name)));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        round += ChatProtocol::replay(buffer, 1 << 24).messages;
    }
    ChatMessage reply;
    reply.id = QStringLiteral("markdown");
    reply.role = ChatMessage::Role::assistant;
    reply.blocks = {ChatBlock::text(QStringLiteral("markdown-text"), QString::fromUtf8(fixtureBytes(QStringLiteral("markdown-reply.md"))))};
    round.append(reply);
    return round;
}

// `count` messages: rounds repeated under ids of their own.
inline QList<ChatMessage> transcriptOf(int count) {
    const QList<ChatMessage> round = oneRound();
    QList<ChatMessage> all;
    all.reserve(count);
    for (int i = 0; all.size() < count; ++i) {
        ChatMessage m = round[i % round.size()];
        m.id += QStringLiteral("-%1").arg(i);
        all.append(m);
    }
    return all;
}

// The process's resident memory, in MB.
inline double residentMB() {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// The median, 99th percentile and worst of a list of times in ms, and how
// many took over two frames.
struct Percentiles {
    double median = 0, p99 = 0, worst = 0;
    int over33 = 0;
};
inline Percentiles percentiles(std::vector<double> ms) {
    Percentiles p;
    if (ms.empty())
        return p;
    std::sort(ms.begin(), ms.end());
    p.median = ms[ms.size() / 2];
    p.p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    p.worst = ms.back();
    p.over33 = int(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 33; }));
    return p;
}
inline void report(benchmark::State& state, const Percentiles& p) {
    state.counters["median_ms"] = p.median;
    state.counters["p99_ms"] = p.p99;
    state.counters["max_ms"] = p.worst;
    state.counters["over_33ms"] = p.over33;
    state.counters["load"] = loadAverage();
}

} // namespace kestro::bench
