#pragma once

#include "app/DeepLinks.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

class QDialog;

namespace kestro {

// The questions "kestro" links from other programs put to the user before
// they act. Each is a window of its own, never a child of the main window
// (which may be hidden in the tray, or gone), brought to the front as it
// shows; one shows at a time and the others wait their turn, every one of
// them asked. Nothing waits in a loop of its own: the answer comes back
// through the callback.
//
// The question's text is laid out so that it cannot pass for something
// else: the name and the path show their controls and format characters
// escaped (VisibleText) and set apart from the sentence around them, and
// the path stays on one line of its own, never wrapped.
class LinkQuestions : public QObject {
    Q_OBJECT
public:
    // At most this many wait behind the one showing; more are refused.
    static constexpr int kMostWaiting = 16;

    explicit LinkQuestions(QObject* parent = nullptr);
    ~LinkQuestions() override;

    // Asks `question`; `answered` gets true when the user chose its action.
    // A question that cannot be asked is answered false at once, and why is
    // logged.
    void ask(const DeepLinks::Question& question, std::function<void(bool)> answered);

    // The dialog that shows now, if any.
    QDialog* showing() const { return m_showing; }
    int waiting() const { return int(m_waiting.size()); }

    // The dialog of one question; `go` is its action's button.
    static QDialog* makeDialog(const DeepLinks::Question& question);

private:
    struct Pending {
        DeepLinks::Question question;
        std::function<void(bool)> answered;
    };
    void showNext();

    std::deque<Pending> m_waiting;
    QPointer<QDialog> m_showing;
};

} // namespace kestro
