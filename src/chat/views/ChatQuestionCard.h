#pragma once

#include "chat/ChatQuestionFlow.h"
#include "chat/views/ChatCardFrame.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <memory>

class QHBoxLayout;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace kestro {

class ChatCardButton;
class ChatCardLabel;
class ChatDraft;
class ChatDraftPeer;
class CardKeyRouter;
class SpringValue;

// One option of the question card: its number (or a check box when several
// may be picked), its label and detail. The whole row takes clicks;
// the pointer entering it reports `hovered`.
class OptionButton : public QAbstractButton {
    Q_OBJECT
public:
    OptionButton(int number, ChatQuestion::Option option, bool multiSelect, QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return m_on; }
    bool isMultiSelect() const { return m_multiSelect; }
    const ChatQuestion::Option& option() const { return m_option; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void hovered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    QRectF textRect(double width) const;

    int m_number;
    ChatQuestion::Option m_option;
    bool m_multiSelect;
    bool m_on = false;
};

// The agent's question above the composer, one item at a time, answered by
// mouse or keys: the item's options, an "Other…" row that opens into a field
// for a free answer, and "Next" or "Submit" where needed. What is picked and
// typed lives in the question's flow (kept by the draft), so a rebuilt card
// shows the same state. The last answer goes to the agent.
class ChatQuestionCard : public ChatCardFrame {
    Q_OBJECT
public:
    ChatQuestionCard(ChatQuestionFlow& flow, std::shared_ptr<ChatDraftPeer> chat, ChatDraft& draft,
                     std::function<void()> focusComposer, QWidget* parent = nullptr);
    ~ChatQuestionCard() override;

    ChatQuestionFlow* flow() const { return m_flow; }
    // The parts of the item shown; the step text is empty for one item.
    QString stepText() const;
    ChatCardLabel* questionLabel() const { return m_question; }
    QList<OptionButton*> optionButtons() const { return m_options; }
    QAbstractButton* otherButton() const { return m_otherButton; }
    QPlainTextEdit* otherField() const { return m_otherField; }
    ChatCardButton* submitButton() const { return m_submit; }
    bool hasFooter() const { return m_submit != nullptr; }
    // Folded, the card shows only its header: the chip, the question on
    // one line and the step.
    bool canFold() const override { return m_content != nullptr; }
    int foldedHeight() const override;
    ChatCardLabel* foldedLine() const { return m_foldedLine; }

protected:
    Scrolling scrolling() const override;
    void fitScrolling() override { fitRows(); }
    void showFolded() override;
    Whole wholeWhileFolded() const override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the item's parts afresh (a new item, the field opening or
    // closing); other changes only update them.
    void rebuild();
    // Takes the shown item's parts away.
    void dropContent();
    // The item's header chip and step; its question, options and Other row
    // (or field) in their scrolling area; the Next or Submit footer.
    QHBoxLayout* buildHeader(const ChatQuestion::Item& item, double z);
    QScrollArea* buildRows(const ChatQuestion::Item& item, double z);
    QWidget* buildOtherRow();
    QWidget* buildOtherField(double z);
    QWidget* buildFooter();
    // The next item fades in.
    void fadeIn(QWidget* content);
    void showState(bool reveal = true);
    void act(const ChatQuestionOutcome& outcome);
    QRectF highlightRectFor(int row) const;
    QWidget* rowWidget(int row) const;
    // The rows as tall as they are, up to a most past which they scroll,
    // and no taller than the card's most height leaves them.
    void fitRows();
    // The option or Other row under the keyboard's highlight, -1 for none.
    int highlightedIndex() const;
    // Draws the highlight on its row; `reveal` scrolls the row into view
    // first (a new item and rows giving way keep the question in view).
    void moveHighlight(bool animated, bool reveal = true);

    QPointer<ChatQuestionFlow> m_flow;
    std::shared_ptr<ChatDraftPeer> m_chat;
    QPointer<ChatDraft> m_draft;
    std::function<void()> m_focusComposer;
    CardKeyRouter* m_keys = nullptr;
    QMetaObject::Connection m_focusFollow;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    ChatCardLabel* m_question = nullptr;
    ChatCardLabel* m_step = nullptr;
    QHBoxLayout* m_header = nullptr;
    ChatCardLabel* m_foldedLine = nullptr;
    QWidget* m_footer = nullptr;
    QScrollArea* m_rowsScroll = nullptr;
    QWidget* m_rows = nullptr;
    QList<OptionButton*> m_options;
    QAbstractButton* m_otherButton = nullptr;
    QPlainTextEdit* m_otherField = nullptr;
    ChatCardButton* m_submit = nullptr;
    SpringValue* m_highlightTop = nullptr;
    SpringValue* m_highlightHeight = nullptr;
    // What the parts were made for.
    int m_builtStep = -1;
    bool m_builtOther = false;
    bool m_builtAnswered = false;
};

} // namespace kestro
