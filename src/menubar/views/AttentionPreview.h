#pragma once

#include "attention/AttentionItem.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace kestro {

// The whole request of a waiting agent, in a small window that hangs beside
// the row it belongs to (its arrow at the row's trailing edge): who asks and
// the kind of request, the message, the numbered choices of a question, the
// detail and a hint that a click on the row opens the agent. It takes no
// focus; Escape, a press anywhere outside it, or another application taking
// the focus ask for it to go (dismissRequested). Every text is plain.
// Because it never has the keyboard, Escape goes to whichever of the host's
// windows has it, and a press outside lands in another window: from popUp()
// until it ends it filters the whole application, the one place that meets
// both (and the anchor's window moving, which it follows).
class AttentionPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kArrowDepth = 8;
    static constexpr int kArrowWidth = 18;
    static constexpr int kDetailLines = 10;

    AttentionPreview(const AttentionItem& item, const QString& sender, QWidget* anchor);
    ~AttentionPreview() override;

    // Places it beside the anchor's trailing edge and shows it, without
    // taking the focus.
    void popUp();
    void place();

    QString sender() const { return m_sender; }
    QWidget* kindBadge() const { return m_kind; }
    QLabel* message() const { return m_message; }
    // One label per choice, in order; none without choices.
    QList<QLabel*> choices() const { return m_choices; }
    // The detail box; null without a detail.
    QWidget* detail() const { return m_detail; }
    // The lines the detail box shows across the preview, cut after its tenth.
    QStringList detailLines() const;

Q_SIGNALS:
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setArrow(bool onLeft, double tipY);

    QPointer<QWidget> m_anchor;
    QString m_sender;
    bool m_dark;
    QWidget* m_kind = nullptr;
    QLabel* m_message = nullptr;
    QList<QLabel*> m_choices;
    QWidget* m_detail = nullptr;
    bool m_arrowOnLeft = true;
    double m_tipY = 0;
};

} // namespace kestro
