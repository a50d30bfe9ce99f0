#include "chat/views/ToolDetails.h"

#include "chat/ToolInput.h"
#include "chat/views/ChatContext.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ClippedText.h"
#include "chat/views/DiffView.h"

#include <QVBoxLayout>

namespace kestro {

namespace {

// Makes the view at `slot` when `wanted` and there is none, drops it when
// not wanted; the made view goes at `index` in the column.
template <typename View, typename Make>
View* keepSlot(View*& slot, bool wanted, QVBoxLayout* column, int index, Make make) {
    if (!wanted) {
        delete slot;
        slot = nullptr;
    } else if (!slot) {
        slot = make();
        column->insertWidget(index, slot);
    }
    return slot;
}

} // namespace

ToolDetails::ToolDetails(const ChatToolCall& call, QWidget* parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_column->setContentsMargins(0, 0, 0, 0);
    ChatContext::follow(this, [this] { applyScale(); });
    setCall(call);
}

void ToolDetails::setCall(const ChatToolCall& call) {
    const bool edits = !call.edits.isEmpty();
    if (keepSlot(m_diff, edits, m_column, 0, [this] { return new DiffView({}, this); }))
        m_diff->setEdits(call.edits);

    // The input is parsed and written again only when it changed.
    if (!edits && (!m_hasInput || call.name != m_inputName || call.inputJSON != m_inputJSON ||
                   call.summary != m_inputSummary)) {
        m_inputName = call.name;
        m_inputJSON = call.inputJSON;
        m_inputSummary = call.summary;
        m_hasInput = true;
        const QString text = ToolInput::readableInput(call);
        if (keepSlot(m_input, !text.isEmpty(), m_column, 0,
                 [this] { return new ClippedText(QStringLiteral("Input"), {}, {}, kLines, this); }))
            m_input->setText(text);
    } else if (edits) {
        keepSlot(m_input, false, m_column, 0, [] { return nullptr; });
        m_hasInput = false;
    }

    const bool failed = call.status == ChatToolCall::Status::failed;
    const bool result = call.resultText && !call.resultText->isEmpty() && (!edits || failed);
    if (keepSlot(m_result, result, m_column, m_column->count(),
             [this] { return new ClippedText(QStringLiteral("Result"), {}, {}, kLines, this); })) {
        m_result->setLabel(failed ? QStringLiteral("Error") : QStringLiteral("Result"));
        m_result->setTint(failed ? std::optional<QColor>(ChatStyle::red(this)) : std::nullopt);
        m_result->setText(ToolInput::readableOutput(*call.resultText));
    }
}

void ToolDetails::applyScale() { m_column->setSpacing(ChatStyle::pixels(8, ChatContext::scaleOf(this))); }

} // namespace kestro
