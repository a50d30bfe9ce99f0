/*
 * Shows one tool request as a row: a symbol, a title over read-only text, and the two answer
 * buttons. The request is taken in at construction and stays the same, so another request needs
 * another card. The draft's highlight signal decides which button is prominent, while a click goes
 * to `answer`, which asks the chat whether this request is still waiting before it responds. The
 * text's height follows its wrapped lines within limits, and is worked out again when its width or
 * the scale changes.
 */
#include "chat/views/ChatPermissionCard.h"

#include "chat/ChatDraft.h"
#include "chat/views/ChatCardButton.h"
#include "chat/views/ChatCardLabel.h"
#include "chat/views/ChatCardSymbol.h"
#include "chat/views/ChatCardFrame.h"
#include "chat/views/ChatContext.h"
#include "chat/views/CardKeyRouter.h"
#include "chat/views/ChatStyle.h"
#include "kit/SlimScrollBar.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kestro {

// The body reads `m_permission` and `m_chat`, since both parameters are emptied by the moves.
ChatPermissionCard::ChatPermissionCard(ChatPermission permission, std::shared_ptr<ChatDraftPeer> chat,
                                       ChatDraft& draft, std::function<void()> focusComposer, QWidget* parent)
    : ChatCardFrame(14, 10, parent), m_permission(std::move(permission)), m_chat(std::move(chat)), m_draft(&draft) {
    auto* row = new QHBoxLayout(this);
    row->addWidget(new ChatCardSymbol(QStringLiteral("hand.raised.fill"), 14, ChatCardLabel::Shade::tint, this), 0,
                   Qt::AlignVCenter);
    auto* column = new QVBoxLayout();
    m_title = new ChatCardLabel(title(m_permission), 13, this, QFont::Medium);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    const QString shown = shownText(m_permission);
    m_summary = new QPlainTextEdit(this);
    m_summary->setReadOnly(true);
    m_summary->setPlainText(shown);
    m_summary->setFrameShape(QFrame::NoFrame);
    // Long lines wrap at the field's width, and with the horizontal bar off no part of a command
    // lies hidden to the side.
    m_summary->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_summary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SlimScrollBar::apply(m_summary->verticalScrollBar());
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_summary->setAccessibleName(summaryName(m_permission));
    m_summary->setAccessibleDescription(shown);
    m_summary->viewport()->setAutoFillBackground(false);
    // A hidden field is also what tells `scrolling` that there is nothing to fit.
    m_summary->setVisible(!shown.isEmpty());
    // A new width wraps the text into another number of lines, so the field's resizes are watched.
    m_summary->installEventFilter(this);
    column->addWidget(m_summary);
    row->addLayout(column, 1);
    row->addSpacing(8);
    m_deny = new ChatCardButton(tr("Don't Allow"), this);
    m_deny->setToolTip(tr("Don't Allow (2)"));
    m_allow = new ChatCardButton(tr("Allow"), this);
    m_allow->setToolTip(tr("Allow (1)"));
    row->addWidget(m_deny, 0, Qt::AlignVCenter);
    row->addWidget(m_allow, 0, Qt::AlignVCenter);
    connect(m_allow, &QAbstractButton::clicked, this, [this] { answer(true); });
    connect(m_deny, &QAbstractButton::clicked, this, [this] { answer(false); });
    new CardKeyRouter(this, m_chat, draft, ChatKeyTarget::Permission, std::move(focusComposer));
    connect(&draft, &ChatDraft::permissionHighlightChanged, this, &ChatPermissionCard::showHighlight);
    setAccessibleName(title(m_permission));
    ChatContext::follow(this, [this, row, column] {
        const double z = ChatContext::scaleOf(this);
        row->setSpacing(ChatStyle::pixels(10, z));
        column->setSpacing(ChatStyle::pixels(2, z));
        // The font comes before `fitSummary`, which measures lines with it.
        m_summary->setFont(ChatStyle::monospaced(12, z));
        colourSummary();
        applyPadding();
        fitSummary();
    });
    // Marks the button for the highlight as it stands now; later moves come by the signal.
    showHighlight();
}

// Starts from the field's present palette and changes two roles. The clear base lets the card show
// through behind the text.
void ChatPermissionCard::colourSummary() {
    QPalette p = m_summary->palette();
    p.setColor(QPalette::Text, ChatCardFrame::ink(ChatStyle::secondary(this), this));
    p.setColor(QPalette::Base, Qt::transparent);
    m_summary->setPalette(p);
}

// Setting the field's palette sends the event to the field and not to this card, so the handler
// doesn't set itself off again.
void ChatPermissionCard::changeEvent(QEvent* event) {
    ChatCardFrame::changeEvent(event);
    // The scheme changed (the window's appearance): the text follows it.
    if (event->type() == QEvent::PaletteChange)
        colourSummary();
}

QString ChatPermissionCard::title(const ChatPermission& permission) {
    if (permission.tool == QLatin1StringView("ExitPlanMode"))
        return tr("Claude has a plan and wants to start");
    // The tool's name is appended as it came: "Bash" gives "Claude wants to use Bash".
    return tr("Claude wants to use ") + permission.tool;
}

QString ChatPermissionCard::summaryName(const ChatPermission& permission) {
    const QString& tool = permission.tool;
    // Compares whole names with their case, so "bash" would end at "Details".
    const auto is = [&tool](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&tool](const char* name) { return tool == QLatin1StringView(name); });
    };
    if (is({"Bash", "PowerShell"}))
        return tr("Command");
    if (is({"Read", "Write", "Edit", "MultiEdit", "NotebookEdit"}))
        return tr("File");
    if (is({"Grep", "Glob"}))
        return tr("Pattern");
    if (is({"WebFetch"}))
        return tr("Address");
    if (is({"WebSearch"}))
        return tr("Search");
    if (is({"ExitPlanMode"}))
        return tr("Plan");
    return tr("Details");
}

QString ChatPermissionCard::shownText(const ChatPermission& permission) {
    if (permission.tool == QLatin1StringView("Bash") || permission.tool == QLatin1StringView("PowerShell")) {
        // Input that isn't a JSON object gives an empty one, and a missing or non-text command
        // gives an empty string. Both fall through to the summary, as other tools do.
        const QJsonObject input = QJsonDocument::fromJson(permission.input).object();
        const QString command = input.value(QLatin1StringView("command")).toString();
        if (!command.isEmpty())
            return command;
    }
    return permission.summary;
}

// With a line spacing of 15 and a frame of 8, two lines ask for 38, five lines for 53, and the
// least is 23 for both.
ChatCardFrame::Scrolling ChatPermissionCard::scrolling() const {
    if (!m_summary || m_summary->isHidden())
        return {};
    // As many lines as the text lays out in, three at most; one at the
    // least. (A plain text document measures its height in lines.)
    const int lines = std::clamp(int(m_summary->document()->size().height()), 1, 3);
    const QMargins margins = m_summary->contentsMargins();
    const int line = QFontMetrics(m_summary->font()).lineSpacing();
    // The document keeps its margin above and below the text, hence twice. Without it the last
    // line would be cut.
    const int frame = int(2 * m_summary->document()->documentMargin()) + margins.top() + margins.bottom();
    return {m_summary, lines * line + frame, line + frame};
}

// The scroll bar is allowed when the text's lines alone are taller than the field: five lines of
// 15 make 75, more than 53, while two make 30, which fits in 38.
void ChatPermissionCard::fitSummary() {
    const Scrolling part = scrolling();
    if (!part.area)
        return;
    const int height = scrollingHeight(part);
    // Setting just a changed height ends the loop, as a new height sends a resize that comes back
    // here through the event filter.
    if (m_summary->height() != height)
        setScrollingHeight(m_summary, height);
    // The rest scrolls.
    m_summary->setVerticalScrollBarPolicy(height < int(m_summary->document()->size().height()) *
                                                        QFontMetrics(m_summary->font()).lineSpacing()
                                              ? Qt::ScrollBarAsNeeded
                                              : Qt::ScrollBarAlwaysOff);
}

bool ChatPermissionCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_summary && event->type() == QEvent::Resize)
        fitSummary();
    return ChatCardFrame::eventFilter(watched, event);
}

void ChatPermissionCard::showHighlight() {
    if (!m_draft)
        return;
    // The draft's highlight names the request it belongs to. One left from another request counts
    // as 0, so a new card starts on Allow.
    const int highlight =
        m_draft->permissionHighlightID() == m_permission.id ? m_draft->permissionHighlight() : 0;
    // 0 is Allow and 1 is Don't Allow; with another value neither is prominent.
    m_allow->setProminent(highlight == 0);
    m_deny->setProminent(highlight == 1);
}

void ChatPermissionCard::answer(bool allow) {
    // Only while this request is the one waiting.
    const std::optional<ChatPermission> pending = m_chat->pendingPermission();
    // A late click, after the request was answered by key or replaced by the next one, ends here
    // instead of answering twice.
    if (!pending || pending->id != m_permission.id)
        return;
    m_chat->respond(m_permission, allow);
}

} // namespace kestro
