#include "attention/views/HookAlerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace kestro::HookAlerts {

int show(const ClaudeAttention::Alert& alert) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QStringLiteral("Kestro"));
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    box.setInformativeText(alert.informative);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        QPushButton* button =
            box.addButton(alert.buttons.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        button->setAccessibleName(alert.buttons.at(i));
        if (i == 0)
            box.setDefaultButton(button);
        buttons << button;
    }
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

void install() { ClaudeAttention::interface().show = &show; }

} // namespace kestro::HookAlerts
