/*
 * Queues questions about outside links and shows them in dialogs that do not block the caller.
 * ask() either answers false at once or queues the question, and starts showNext() when m_showing
 * is null. showNext() takes the oldest entry, has makeDialog() build its window and leaves the
 * answer to the dialog's finished signal. That handler passes the result to the callback, then
 * queues another showNext(), which is how the queue drains.
 */
#include "app/shell/LinkQuestions.h"

#include "platform/Log.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace kestro {

namespace {

// Room for a sentence and a path of common length on one line each.
constexpr int kQuestionWidth = 480;
constexpr int kIconSize = 48;

// Plain text keeps a title, path or note that contains tags from being read as markup, which
// QLabel would otherwise detect by itself.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleName(text);
    return label;
}

// The path on one line: a path longer than the dialog scrolls sideways
// rather than break where a space happens to stand.
QWidget* pathLine(const QString& path, QWidget* parent) {
    // No parent is needed: setWidget() below hands the label to the scroll area.
    QLabel* label = plainLabel(path, nullptr);
    label->setWordWrap(false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setObjectName(QStringLiteral("path"));
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A short path's label fills the width, while a longer one keeps its full width and scrolls.
    area->setWidgetResizable(true);
    area->setWidget(label);
    area->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns the label's background filling on.
    label->setAutoFillBackground(false);
    const int lineHeight = label->sizeHint().height();
    const int scroll = area->horizontalScrollBar()->sizeHint().height();
    // The text column has about 480 - 48 - 40 = 392 pixels: a path 392 wide gets no extra height,
    // one of 393 gets the scroll bar's.
    const bool wide = label->sizeHint().width() > kQuestionWidth - kIconSize - 40;
    // The vertical bar is off, so a horizontal bar without height of its own would cover the path.
    area->setFixedHeight(lineHeight + (wide ? scroll : 0));
    area->setAccessibleName(path);
    return area;
}

} // namespace

LinkQuestions::LinkQuestions(QObject* parent) : QObject(parent) {}

// The dialog has no parent to delete it. The QPointer is null once a closed dialog is gone, and
// deleting null does nothing.
LinkQuestions::~LinkQuestions() {
    delete m_showing;
}

// Only builds the window. It has no parent, so the caller must show it and see to its deletion.
QDialog* LinkQuestions::makeDialog(const DeepLinks::Question& question) {
    auto* dialog = new QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    dialog->setWindowTitle(QStringLiteral("Kestro"));
    dialog->setAccessibleName(question.title);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumWidth(kQuestionWidth);
    // Never wider than the screen it shows on, less a margin.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog->setMaximumWidth(std::max(kQuestionWidth, screen->availableGeometry().width() - 80));

    auto* icon = new QLabel(dialog);
    icon->setPixmap(dialog->style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(kIconSize, kIconSize));
    icon->setAlignment(Qt::AlignTop);

    QLabel* title = plainLabel(question.title, dialog);
    title->setObjectName(QStringLiteral("title"));
    title->setWordWrap(true);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    text->addWidget(title);
    // A question without a path gets no empty line between title and note.
    if (!question.path.isEmpty())
        text->addWidget(pathLine(question.path, dialog));
    QLabel* note = plainLabel(question.note, dialog);
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    text->addWidget(note);

    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* go = buttons->addButton(question.action, QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("go"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    // A question the user did not read is never answered with yes: Return
    // and Escape both cancel.
    go->setAutoDefault(false);
    // Without an explicit default, the button box would make its first accept button the default
    // as it shows.
    cancel->setDefault(true);
    // With the focus here, Space cancels as well.
    cancel->setFocus();
    // accept() finishes with QDialog::Accepted, the one result showNext() reads as yes.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    layout->addLayout(top);
    layout->addWidget(buttons);
    return dialog;
}

void LinkQuestions::ask(const DeepLinks::Question& question, std::function<void(bool)> answered) {
    if (!QGuiApplication::primaryScreen()) {
        qCWarning(lcApp) << "an outside link was not carried out: there is no screen to ask on:" << question.title;
        answered(false);
        return;
    }
    // The question on screen has left the queue already, so it does not count: with 16 waiting
    // behind it, the next is refused.
    if (int(m_waiting.size()) >= kMostWaiting) {
        qCWarning(lcApp) << "an outside link was not carried out: too many questions wait already:" << question.title;
        answered(false);
        return;
    }
    // Queued before the check below, so that showNext() finds it even when nothing else waits.
    m_waiting.push_back({question, std::move(answered)});
    if (!m_showing)
        showNext();
}

// Does nothing on an empty queue, as when the call queued by the last answer arrives.
void LinkQuestions::showNext() {
    if (m_waiting.empty())
        return;
    // Moved out first, since pop_front() destroys the entry.
    Pending pending = std::move(m_waiting.front());
    m_waiting.pop_front();
    QDialog* dialog = makeDialog(pending.question);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_showing = dialog;
    // Closing the window by other means than its buttons also ends in reject(), and so answers
    // false. With `this` as context, the handler is not called once this object is gone.
    connect(dialog, &QDialog::finished, this, [this, dialog, answered = std::move(pending.answered)](int result) {
        // The dialog still exists while it emits finished, so the QPointer has not cleared itself
        // yet.
        if (m_showing == dialog)
            m_showing = nullptr;
        qCInfo(lcApp) << "an outside link was" << (result == QDialog::Accepted ? "allowed" : "declined");
        answered(result == QDialog::Accepted);
        // The next one after this one has gone.
        QMetaObject::invokeMethod(this, &LinkQuestions::showNext, Qt::QueuedConnection);
    });
    // show() returns at once, unlike exec(); the answer comes later through finished.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace kestro
