#pragma once

#include "chat/engine/ChatToolCall.h"

#include <QWidget>

namespace kestro {

// Whether a tool call, or a run of them, is running (a small spinner), done
// (a check mark), failed (a red cross) or ended with its turn without a
// result (a faint dash). Screen readers read "Running", "Done", "Failed" or
// "No result". A new status swaps the mark at once.
class StatusMark : public QWidget {
    Q_OBJECT
public:
    explicit StatusMark(QWidget* parent = nullptr);
    ~StatusMark() override;

    ChatToolCall::Status status() const { return m_status; }
    void setStatus(ChatToolCall::Status status);

    static QString name(ChatToolCall::Status status);
    // The done mark's ink: faint, and readable on the chat's background
    // and on a card's fill beneath it.
    static QColor doneInk(const QWidget* widget);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void spin();

    ChatToolCall::Status m_status = ChatToolCall::Status::running;
};

} // namespace kestro
