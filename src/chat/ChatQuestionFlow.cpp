#include "chat/ChatQuestionFlow.h"

#include <QStringList>

namespace kestro {

ChatQuestionFlow::ChatQuestionFlow(ChatQuestion question, QObject* parent)
    : QObject(parent), m_question(std::move(question)) {}

void ChatQuestionFlow::setOther(const QString& text) {
    if (m_other == text)
        return;
    m_other = text;
    Q_EMIT changed();
}

void ChatQuestionFlow::setShowsOther(bool shows) {
    if (m_showsOther == shows)
        return;
    m_showsOther = shows;
    Q_EMIT changed();
}

void ChatQuestionFlow::setHighlight(int index) {
    if (m_highlight == index)
        return;
    m_highlight = index;
    Q_EMIT changed();
}

const ChatQuestion::Item* ChatQuestionFlow::item() const {
    if (m_step < 0 || m_step >= m_question.items.size())
        return nullptr;
    return &m_question.items[m_step];
}

QList<ChatQuestionFlow::Row> ChatQuestionFlow::rows() const {
    const ChatQuestion::Item* current = item();
    if (!current)
        return {};
    QList<Row> list;
    for (int i = 0; i < current->options.size(); ++i)
        list.append(Row::optionAt(i));
    list.append(Row::otherRow());
    if (current->multiSelect || m_showsOther)
        list.append(Row::submit());
    return list;
}

int ChatQuestionFlow::clampedHighlight(const QList<Row>& rows) const {
    if (rows.isEmpty() || m_highlight < 1)
        return 0;
    return std::min(m_highlight, static_cast<int>(rows.size()) - 1);
}

std::optional<ChatQuestionFlow::Row> ChatQuestionFlow::highlightedRow() const {
    const QList<Row> list = rows();
    if (list.isEmpty())
        return std::nullopt;
    return list[clampedHighlight(list)];
}

bool ChatQuestionFlow::canAdvance() const { return !m_picked.isEmpty() || !m_other.trimmed().isEmpty(); }

ChatQuestionOutcome ChatQuestionFlow::handle(const ChatKey& key) {
    const ChatQuestion::Item* current = item();
    if (m_isAnswered || !current)
        return ChatQuestionOutcome::ignored();
    const QList<Row> list = rows();
    const int n = static_cast<int>(list.size());
    switch (key.kind) {
    case ChatKey::Kind::Up:
    case ChatKey::Kind::Down: {
        const int step = key.kind == ChatKey::Kind::Up ? -1 : 1;
        setHighlight(((clampedHighlight(list) + step) % n + n) % n);
        return ChatQuestionOutcome::handled();
    }
    case ChatKey::Kind::Return: {
        const Row row = list[clampedHighlight(list)];
        switch (row.kind) {
        case Row::Kind::Option:
            return choose(current->options[row.option].label);
        case Row::Kind::Other:
            if (!m_showsOther) {
                setShowsOther(true);
                return ChatQuestionOutcome::handled();
            }
            return advance();
        case Row::Kind::Submit:
            return advance();
        }
        return ChatQuestionOutcome::ignored();
    }
    case ChatKey::Kind::Escape: {
        if (!m_showsOther)
            return ChatQuestionOutcome::ignored();
        m_showsOther = false;
        m_other.clear();
        // The submit row of a single-choice item has gone with the field.
        const int last = static_cast<int>(rows().size()) - 1;
        m_highlight = std::min(std::max(m_highlight, 0), last);
        Q_EMIT changed();
        return ChatQuestionOutcome::handled();
    }
    case ChatKey::Kind::Digit: {
        const int d = key.digit;
        if (d < 1 || d > 9 || d > current->options.size())
            return ChatQuestionOutcome::ignored();
        setHighlight(d - 1);
        return choose(current->options[d - 1].label);
    }
    }
    return ChatQuestionOutcome::ignored();
}

ChatQuestionOutcome ChatQuestionFlow::choose(const QString& label) {
    const ChatQuestion::Item* current = item();
    if (!current)
        return ChatQuestionOutcome::ignored();
    if (current->multiSelect) {
        if (!m_picked.remove(label))
            m_picked.insert(label);
        Q_EMIT changed();
        return ChatQuestionOutcome::handled();
    }
    if (m_picked != QSet<QString>{label}) {
        m_picked = {label};
        Q_EMIT changed();
    }
    return advance();
}

ChatQuestionOutcome ChatQuestionFlow::advance() {
    const ChatQuestion::Item* current = item();
    if (m_isAnswered || !current)
        return ChatQuestionOutcome::ignored();
    QStringList parts;
    for (const ChatQuestion::Option& option : current->options)
        if (m_picked.contains(option.label))
            parts.append(option.label);
    const QString typed = m_other.trimmed();
    if (!typed.isEmpty())
        parts.append(typed);
    const QString answer = parts.join(QStringLiteral(", "));
    if (answer.isEmpty())
        return ChatQuestionOutcome::handled();
    m_answers.insert(current->question, answer);
    if (m_step + 1 >= m_question.items.size()) {
        m_isAnswered = true;
        Q_EMIT changed();
        return ChatQuestionOutcome::answered(m_answers);
    }
    ++m_step;
    m_picked.clear();
    m_other.clear();
    m_showsOther = false;
    m_highlight = 0;
    Q_EMIT changed();
    return ChatQuestionOutcome::handled();
}

} // namespace kestro
