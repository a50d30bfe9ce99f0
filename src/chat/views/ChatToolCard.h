#pragma once

#include "chat/LineDiff.h"
#include "chat/ToolPresentation.h"
#include "chat/engine/ChatToolCall.h"

#include <QWidget>

class QHBoxLayout;

namespace kestro {

class ChatImageThumbnail;
class ChatLinkButton;
class HorizontalScroll;
class FoldingArea;
class HeaderText;
class ToolCardHeader;
class ToolDetails;

// One tool call as a compact card: a header line that says what the agent
// did ("Read" and a link to the file, "Ran" and the command as a chip …)
// with the diff size of edits and a status mark; the images the tool
// returned; and, after a click on the header, the call's details. It keeps
// its open and hover state while it is given new versions of its call.
class ChatToolCard : public QWidget {
    Q_OBJECT
public:
    explicit ChatToolCard(const ChatToolCall& call, QWidget* parent = nullptr);
    ~ChatToolCard() override;

    void setCall(const ChatToolCall& call);
    const ChatToolCall& call() const { return m_call; }

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }
    bool isHovering() const;

    const ToolPresentation& presentation() const { return m_presentation; }
    ToolCardHeader* header() const { return m_header; }
    // The file link, shown for a call with a file.
    ChatLinkButton* fileLink() const { return m_link; }
    // The diff size as shown ("+3 −1"); empty for a call without edits.
    QString diffSize() const;
    // The details while open.
    ToolDetails* details() const;
    const QList<ChatImageThumbnail*>& thumbnails() const { return m_thumbnails; }
    // The opacity of the card's fill: 1 while open or hovered, else 0.6.
    double fillOpacity() const;

    // How many times any card counted the lines of its edits (benchmarks).
    static qint64 statsComputations();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyScale();
    void showHeader();
    void showImages();

    ChatToolCall m_call;
    ToolPresentation m_presentation;
    LineDiff::Stats m_stats;
    bool m_expanded = false;

    ToolCardHeader* m_header;
    QWidget* m_verb;
    QWidget* m_object;
    QWidget* m_chip;
    ChatLinkButton* m_link;
    HeaderText* m_added;
    HeaderText* m_removed;
    HorizontalScroll* m_strip = nullptr;
    QList<ChatImageThumbnail*> m_thumbnails;
    QHBoxLayout* m_stripRow = nullptr;
    FoldingArea* m_fold;
};

} // namespace kestro
