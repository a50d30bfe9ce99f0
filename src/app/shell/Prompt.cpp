#include "app/shell/Prompt.h"

#include "platform/FileOperations.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kestro::Prompt {

std::optional<QString> acceptedName(const QString& typed) {
    const QString name = typed.trimmed();
    if (name.isEmpty() || name.contains(u'/'))
        return std::nullopt;
    return name;
}

std::optional<QString> text(const QString& title, const QString& message,
                            const QString& placeholder, const QString& initial) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("KestroPrompt"));
    dialog.setWindowTitle(title);
    dialog.setModal(true);

    auto* layout = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(title, &dialog);
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    if (!message.isEmpty()) {
        auto* informative = new QLabel(message, &dialog);
        informative->setTextFormat(Qt::PlainText);
        informative->setWordWrap(true);
        layout->addWidget(informative);
    }

    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("name"));
    // 24 high for the usual font; taller when a large desktop font needs it.
    field->setFixedSize(260, std::max(24, field->sizeHint().height()));
    field->setPlaceholderText(placeholder);
    // Screen readers name the field as the dialog shows it, not by its hint.
    field->setAccessibleName(title);
    if (!message.isEmpty())
        field->setAccessibleDescription(message);
    field->setText(initial);
    layout->addWidget(field);

    auto* buttons = new QDialogButtonBox(&dialog);
    const bool renaming = !initial.isEmpty();
    QPushButton* accept = buttons->addButton(renaming ? QStringLiteral("Rename") : QStringLiteral("Create"),
                                             QDialogButtonBox::AcceptRole);
    accept->setDefault(true);
    accept->setAutoDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setAutoDefault(false);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    field->setFocus();
    if (renaming) {
        const qsizetype length = FileOperations::baseNameLength(initial);
        // Once the dialog is up, so the selection is not reset by showing it.
        QTimer::singleShot(0, field, [field, length] {
            field->setSelection(0, static_cast<int>(length));
        });
    }

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return acceptedName(field->text());
}

} // namespace kestro::Prompt
