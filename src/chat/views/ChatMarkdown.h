#pragma once

#include "chat/MarkdownBlock.h"
#include "chat/MarkdownParser.h"
#include "chat/views/CodeCard.h"
#include "platform/LatestResult.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace kestro {

class ChatFileLinks;
class MarkdownBlockView;
class StackLayout;

// A reply drawn as markdown: the blocks of MarkdownParser stacked 10 × z
// apart, full width, each drawn by a MarkdownBlockView. Blocks are known by
// their position: a new text rebuilds only the blocks that changed (while a
// reply streams, usually the last), so a code card keeps its copied state.
// Sizes follow the chat's scale and file links its folder (ChatContext).
//
// A text too long to parse within a few milliseconds (what has to be parsed
// again, after what a streaming reply keeps) is parsed off the main thread,
// and the blocks shown stay until its parse is ready. One parse runs at a
// time and each is applied in the order it was asked for; a text asked for
// meanwhile is parsed after it, so the newest text is always the last shown.
class ChatMarkdown : public QWidget {
    Q_OBJECT
public:
    explicit ChatMarkdown(QWidget* parent = nullptr, ChatFileLinks* links = nullptr, CodeCard::Timers timers = {});

    void setText(const QString& text);
    // The text last asked for; blocks may still show an earlier one while
    // it is parsed.
    const QString& text() const { return m_whole; }
    // Whether a parse off the main thread has yet to be shown.
    bool isParsing() const { return m_parser.isBusy(); }

    // The most UTF-16 units parsed on the main thread.
    static constexpr qsizetype kLongestParseHere = 64 * 1024;

    // Blocks a long reply shows a stretch at a time, one after another
    // (the characters of text made at once): whether some wait to be made.
    static constexpr qsizetype kCharactersMadeAtOnce = 8 * 1024;
    bool isMakingBlocks() const { return !m_waiting.isEmpty(); }

    int blockCount() const { return int(m_views.size()); }
    MarkdownBlockView* blockView(int index) const { return m_views.at(index); }
    // How many block views the last setText made or changed (tests).
    int lastChangedCount() const { return m_lastChanged; }

private:
    // Where a parse of a text starts: after the blocks shown that stay,
    // going on with an open table or list.
    struct Start {
        qsizetype offset = 0;
        int first = 0;
        bool resumes = false;
        std::optional<MarkdownBlock> open;
    };
    struct Parsed {
        QList<MarkdownBlock> blocks;
        MarkdownParser::Resume resume;
    };
    void applyScale();
    Start startOf(const QString& text) const;
    static Parsed parse(QStringView text, Start start);
    // Parses `m_text` here or on the pool, after what is shown.
    void parseNewest();
    // Shows the blocks of the parse numbered `serial` of `text`.
    void show(quint64 serial, const QString& text, const Start& start, Parsed parsed);
    // Makes the views of the next waiting blocks, and the rest later.
    void addWaiting();
    // Shows views put in the column at its width, laying it out once.
    void showAtWidth(const QList<MarkdownBlockView*>& added);

    // The text asked for, and what of it is drawn.
    QString m_whole;
    QString m_text;
    // The text the blocks shown come from.
    QString m_shown;
    // Where the next parse may pick up if the shown text only grew.
    MarkdownParser::Resume m_resume;
    LatestResult m_parser;
    // Parses are numbered as they are asked for; none older than the one
    // shown is shown.
    quint64 m_asked = 0;
    quint64 m_shownSerial = 0;
    ChatFileLinks& m_links;
    CodeCard::Timers m_timers;
    StackLayout* m_layout;
    std::vector<MarkdownBlockView*> m_views;
    // The blocks after the views, still to be made.
    QList<MarkdownBlock> m_waiting;
    bool m_addPosted = false;
    int m_lastChanged = 0;
};

} // namespace kestro
