#pragma once

#include "chat/engine/ChatToolCall.h"

#include <QWidget>

class QVBoxLayout;

namespace kestro {

class ClippedText;
class DiffView;

// What an open tool card shows: the input (the diff of an edit call, else
// the readable input as "Input") and the result ("Result", or "Error" in
// red for a failed call; an edit call that succeeded shows only its diff).
// Each part is worked out again only when what it shows changed.
class ToolDetails : public QWidget {
    Q_OBJECT
public:
    explicit ToolDetails(const ChatToolCall& call, QWidget* parent = nullptr);

    void setCall(const ChatToolCall& call);

    DiffView* diff() const { return m_diff; }
    ClippedText* input() const { return m_input; }
    ClippedText* result() const { return m_result; }

    static constexpr int kLines = 12;

private:
    void applyScale();

    QVBoxLayout* m_column;
    DiffView* m_diff = nullptr;
    ClippedText* m_input = nullptr;
    ClippedText* m_result = nullptr;
    // What the input text was made from.
    QString m_inputName, m_inputJSON, m_inputSummary;
    bool m_hasInput = false;
};

} // namespace kestro
