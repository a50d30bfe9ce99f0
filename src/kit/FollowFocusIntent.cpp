#include "kit/FollowFocusIntent.h"

#include "platform/FocusIntent.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kestro {

namespace {

class FocusFollower : public QObject {
public:
    FocusFollower(QWidget* view, FocusIntent& intent) : QObject(view), m_view(view), m_intent(&intent) {
        view->installEventFilter(this);
        connect(&intent, &FocusIntent::requested, this, &FocusFollower::carryOut);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_view && event->type() == QEvent::Show)
            carryOut();
        return false;
    }

private:
    void carryOut() {
        if (!m_intent || !m_intent->isPending() || m_view->isWindow() || !m_view->isVisible())
            return;
        m_intent->clear();
        m_view->setFocus(Qt::OtherFocusReason);
    }

    QWidget* m_view;
    QPointer<FocusIntent> m_intent;
};

} // namespace

void followFocusIntent(QWidget* view, FocusIntent& intent) { new FocusFollower(view, intent); }

} // namespace kestro
