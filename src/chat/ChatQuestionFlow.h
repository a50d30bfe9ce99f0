#pragma once

#include "chat/ChatKey.h"
#include "chat/engine/ChatQuestion.h"

#include <QMap>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace kestro {

// What a key or a pick did to a question: nothing (the key goes on), used,
// or the last item answered with every answer, keyed by the items' texts.
struct ChatQuestionOutcome {
    enum class Kind { Ignored, Handled, Answered };
    Kind kind = Kind::Ignored;
    QMap<QString, QString> answers;

    static ChatQuestionOutcome ignored() { return {}; }
    static ChatQuestionOutcome handled() { return {Kind::Handled, {}}; }
    static ChatQuestionOutcome answered(QMap<QString, QString> all) { return {Kind::Answered, std::move(all)}; }

    bool operator==(const ChatQuestionOutcome&) const = default;
};

// Answering one question of the agent, an item at a time, by mouse or
// keys: what is picked and typed on the current item, the keyboard
// highlight and the answers so far. `changed` follows every change.
class ChatQuestionFlow : public QObject {
    Q_OBJECT
public:
    // A row of the current item: an option, the free-text row, or the row
    // that confirms the item.
    struct Row {
        enum class Kind { Option, Other, Submit };
        Kind kind = Kind::Option;
        int option = 0;

        static Row optionAt(int index) { return {Kind::Option, index}; }
        static Row otherRow() { return {Kind::Other, 0}; }
        static Row submit() { return {Kind::Submit, 0}; }
        bool operator==(const Row&) const = default;
    };

    explicit ChatQuestionFlow(ChatQuestion question, QObject* parent = nullptr);

    const ChatQuestion& question() const { return m_question; }
    int step() const { return m_step; }
    const QMap<QString, QString>& answers() const { return m_answers; }
    const QSet<QString>& picked() const { return m_picked; }
    const QString& other() const { return m_other; }
    bool showsOther() const { return m_showsOther; }
    // May stand past the rows; read through highlightedRow.
    int highlight() const { return m_highlight; }
    bool isAnswered() const { return m_isAnswered; }

    void setOther(const QString& text);
    void setShowsOther(bool shows);
    void setHighlight(int index);

    const ChatQuestion::Item* item() const;
    QList<Row> rows() const;
    std::optional<Row> highlightedRow() const;
    bool canAdvance() const;

    ChatQuestionOutcome handle(const ChatKey& key);
    ChatQuestionOutcome choose(const QString& label);
    ChatQuestionOutcome advance();

Q_SIGNALS:
    void changed();

private:
    int clampedHighlight(const QList<Row>& rows) const;

    ChatQuestion m_question;
    int m_step = 0;
    QMap<QString, QString> m_answers;
    QSet<QString> m_picked;
    QString m_other;
    bool m_showsOther = false;
    int m_highlight = 0;
    bool m_isAnswered = false;
};

} // namespace kestro
