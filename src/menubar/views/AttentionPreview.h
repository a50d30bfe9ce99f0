#pragma once

#include "attention/AttentionItem.h"
#include "kit/PopoverWindow.h"


class QLabel;

namespace kestro {

// The whole request of a waiting agent, in a popover that hangs beside the
// row it belongs to (its arrow at the row's trailing edge): who asks and the
// kind of request, the message, the numbered choices of a question, the
// detail and a hint that a click on the row opens the agent. It never takes
// the focus; Escape wherever the keyboard is, a press anywhere outside it,
// or another application taking the focus ask for it to go
// (dismissRequested). Every text is plain.
class AttentionPreview : public PopoverWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kDetailLines = 10;

    AttentionPreview(const AttentionItem& item, const QString& sender, QWidget* anchor);

    QString sender() const { return m_sender; }
    QWidget* kindBadge() const { return m_kind; }
    QLabel* message() const { return m_message; }
    // One label per choice, in order; none without choices.
    QList<QLabel*> choices() const { return m_choices; }
    // The detail box; null without a detail.
    QWidget* detail() const { return m_detail; }
    // The lines the detail box shows across the preview, cut after its tenth.
    QStringList detailLines() const;

private:
    QString m_sender;
    QWidget* m_kind = nullptr;
    QLabel* m_message = nullptr;
    QList<QLabel*> m_choices;
    QWidget* m_detail = nullptr;
};

} // namespace kestro
