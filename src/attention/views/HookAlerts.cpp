#include "attention/views/HookAlerts.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace kestro::HookAlerts {

namespace {

// The window an alert belongs over: the active one, else the window on screen.
QWidget* windowToAlertOver() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowType() == Qt::Window && widget->isVisible() &&
            !widget->testAttribute(Qt::WA_DontShowOnScreen))
            return widget;
    return nullptr;
}

// The hooks are asked for as the first Claude pane starts, which can be before
// the project window is on screen: an alert shown then would lie under the
// window once it appears. It waits a while for the window instead.
QWidget* waitForWindow() {
    if (QWidget* window = windowToAlertOver())
        return window;
    const QDeadlineTimer deadline(10'000);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (windowToAlertOver() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    return windowToAlertOver();
}

// Return and Enter press the button that has the focus and nothing else: the
// message box would otherwise press the one it makes its default.
class ReturnOnFocusedButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        if (event->type() == QEvent::KeyPress)
            if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget()))
                button->click();
        return true;
    }
};

} // namespace

int show(const ClaudeAttention::Alert& alert) {
    QMessageBox box(waitForWindow());
    box.setWindowTitle(QStringLiteral("Kestro"));
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    box.setInformativeText(alert.informative);
    // The alert can appear while the user is typing into a terminal: keys
    // meant for the shell must not answer it. So no button is the default
    // or has the focus when it opens (Return and Space do nothing); the
    // text has it, a Tab reaches the buttons, and Escape still dismisses.
    // The text is selectable with the mouse only: selectable by keys, it
    // would show a text caret, as if it could be typed into.
    ReturnOnFocusedButton returnKeys;
    box.installEventFilter(&returnKeys);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        QPushButton* button =
            box.addButton(alert.buttons.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        button->setAccessibleName(alert.buttons.at(i));
        button->setAutoDefault(false);
        buttons << button;
    }
    auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (text)
        text->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, &box, [&box, text] {
        if (text && !box.focusWidget())
            text->setFocus(Qt::OtherFocusReason);
        box.raise();
        box.activateWindow();
    });
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

void install() { ClaudeAttention::interface().show = &show; }

} // namespace kestro::HookAlerts
