#pragma once

#include "chat/ChatPanel.h"
#include "chat/engine/ChatRemoteControl.h"
#include "chat/views/ChatCardFrame.h"
#include "platform/Opener.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace kestro {

class ChatCardLabel;
class ChatDraft;
class ChatDraftPeer;
class CardKeyRouter;
class OptionList;
class SymbolButton;

// The card open above a chat's composer (the draft's `panel`): its title
// and a close button over a body that scrolls past 320 × z, holding the
// panel's content: a loading row, a report card, an option list, the
// terminal card or a failure. Clicks on rows pick them as the keyboard
// does, and the highlighted row is kept in view. It draws the draft's panel
// as it changes; `refresh` after the chat's models, remote control or
// commands changed.
class ChatPanelCard : public ChatCardFrame {
    Q_OBJECT
public:
    ChatPanelCard(std::shared_ptr<ChatDraftPeer> chat, ChatDraft& draft, Opener::Function opener,
                  std::function<void()> focusComposer, QWidget* parent = nullptr);
    ~ChatPanelCard() override;

    // Applies the row at `index` of the panel's list; nothing outside it.
    void pick(int index);
    void close();
    void refresh();

    // The highlight shown: the draft's, else the value in effect's row,
    // kept inside the rows; none without a list.
    std::optional<int> highlight() const;

    ChatCardLabel* titleLabel() const { return m_title; }
    SymbolButton* closeButton() const { return m_close; }
    QScrollArea* body() const { return m_scroll; }
    QWidget* content() const { return m_content; }
    OptionList* optionList() const { return m_list; }

protected:
    Scrolling scrolling() const override;
    void fitScrolling() override { fitBody(); }
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeContent(const ChatPanel& panel, const std::optional<ChatPanel::List>& list);
    void fitBody();

    std::shared_ptr<ChatDraftPeer> m_chat;
    QPointer<ChatDraft> m_draft;
    Opener::Function m_opener;
    CardKeyRouter* m_keys = nullptr;
    ChatCardLabel* m_title = nullptr;
    SymbolButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    OptionList* m_list = nullptr;
    // What the content was made from.
    std::optional<ChatPanel> m_shownPanel;
    std::optional<ChatPanel::List> m_shownList;
    std::optional<ChatRemoteControl> m_shownRemote;
    qsizetype m_shownCommands = -1;
};

} // namespace kestro
