#include "chat/views/ComposerField.h"

#include "chat/ChatDraft.h"
#include "chat/ChatFileIndex.h"
#include "chat/VoiceChat.h"
#include "chat/engine/ChatCommands.h"
#include "chat/views/ChatComposerTextView.h"
#include "kit/FontSize.h"
#include "kit/ListHighlight.h"
#include "kit/SlimScrollBar.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kestro {

namespace {

// The row the keyboard highlights: 0 below 1, else at most the last row.
qsizetype clampedRow(int index, qsizetype count) { return index < 1 ? 0 : std::min<qsizetype>(index, count - 1); }

// The next row from `index` by `step`, wrapping at both ends.
int wrappedRow(int index, int step, qsizetype count) {
    using ListHighlight::Move;
    return ListHighlight::moved(int(clampedRow(index, count)), step < 0 ? Move::previous : Move::next, int(count),
                                {.wraps = true})
        .value_or(0);
}

bool isPlain(const QKeyEvent& event) {
    return !(event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

ComposerField::ComposerField(ChatDraft& draft, ComposerChat chat, const QUuid& chatID, VoiceChat* voice,
                             QWidget* parent)
    : QWidget(parent), m_draft(&draft), m_chat(std::move(chat)), m_voice(voice) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new ChatComposerTextView(chatID, this);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SlimScrollBar::apply(m_text->verticalScrollBar());
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setUndoRedoEnabled(true);
    m_text->setBackgroundVisible(false);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setAutoFillBackground(false);
    m_text->document()->setDocumentMargin(0);
    m_text->setContentsMargins(0, 0, 0, 0);
    m_text->setTabChangesFocus(false);
    m_text->setAccessibleName(QStringLiteral("Message Claude"));
    QPalette clear = m_text->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_text->setPalette(clear);
    m_text->bind(draft);
    m_text->installEventFilter(this);
    layout->addWidget(m_text);
    setFocusProxy(m_text);
    setFontSize(14);

    QPointer<ChatDraft> held = &draft;
    m_text->setOnAttach([held](QList<ChatAttachment> items) {
        if (held)
            held->attach(items);
    });
    m_text->setOnNumber([this](int n) { return routeNumber(n); });

    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        updateQueries();
        measure();
    });
    connect(m_text, &QPlainTextEdit::cursorPositionChanged, this, &ComposerField::updateQueries);
    connect(&draft, &ChatDraft::commandChanged, this, &ComposerField::refreshLists);
    connect(&draft, &ChatDraft::mentionChanged, this, &ComposerField::refreshLists);
    connect(&draft, &ChatDraft::fieldHeightChanged, this, [this] {
        if (m_draft && std::abs(height() - m_draft->fieldHeight()) >= 0.5)
            setFixedHeight(static_cast<int>(std::ceil(m_draft->fieldHeight())));
    });
    setFixedHeight(static_cast<int>(std::ceil(draft.fieldHeight())));
    updateQueries();
    refreshLists();
    measure();
}

ComposerField::~ComposerField() = default;

void ComposerField::setFontSize(double size) {
    const QFont font = FontSize::sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), size);
    if (m_text->font() == font)
        return;
    m_text->setFont(font);
    measure();
}

void ComposerField::setFiles(const QStringList& files) {
    m_files = files;
    m_filesChanged = true;
    refreshLists();
}

bool ComposerField::paletteShown() const { return m_draft && m_draft->command() && !m_commands.isEmpty(); }

bool ComposerField::mentionShown() const {
    return m_draft && !paletteShown() && m_draft->mention() && !m_matches.isEmpty();
}

bool ComposerField::draftEmpty() const {
    return m_draft && m_draft->text().isEmpty() && m_draft->attachments().isEmpty();
}

void ComposerField::refreshLists() {
    if (!m_draft)
        return;
    bool changed = false;
    QList<ChatCommand> commands;
    if (const auto& query = m_draft->command(); query && m_chat.peer)
        commands = ChatCommands::matches(*query, m_chat.peer->commands(), commandLimit);
    if (commands != m_commands) {
        m_commands = std::move(commands);
        changed = true;
    }
    // The file list is ranked only when the query or the files changed: it
    // can hold many thousands of paths.
    const std::optional<QString>& mention = m_draft->mention();
    if (mention != m_matchedMention || m_filesChanged) {
        m_matchedMention = mention;
        m_filesChanged = false;
        QStringList matches = mention ? ChatFileIndex::matches(*mention, m_files, mentionLimit) : QStringList();
        if (matches != m_matches) {
            m_matches = std::move(matches);
            changed = true;
        }
    }
    if (changed)
        Q_EMIT listsChanged();
}

void ComposerField::updateQueries() {
    if (!m_draft)
        return;
    const QString text = m_text->text();
    const qsizetype cursor = m_text->textCursor().position();
    std::optional<QString> mention;
    if (const auto range = ChatDraft::mentionRange(text, cursor))
        mention = text.mid(range->first + 1, range->second - 1);
    if (mention != m_draft->mention()) {
        m_draft->setMention(mention);
        m_draft->setMentionIndex(0);
    }
    const std::optional<QString> command = ChatCommands::paletteQuery(text, cursor);
    if (command != m_draft->command()) {
        m_draft->setCommand(command);
        m_draft->setCommandIndex(0);
    }
}

double ComposerField::lineHeight() const {
    // The plain text layout sets its lines on whole pixels.
    return std::ceil(QFontMetricsF(m_text->font()).lineSpacing());
}

double ComposerField::fittingHeight() const {
    const double line = lineHeight();
    const double most = mostLines * line;
    // Blocks are laid out and summed only until eight lines are passed, so
    // a long text costs no more than eight lines of it.
    const QAbstractTextDocumentLayout* layout = m_text->document()->documentLayout();
    double used = 0;
    for (QTextBlock block = m_text->document()->begin(); block.isValid() && used < most; block = block.next())
        used += layout->blockBoundingRect(block).height();
    return std::ceil(std::min(most, std::max(line, used)));
}

void ComposerField::measure() {
    if (!m_draft)
        return;
    const double height = fittingHeight();
    // The scroll bar only once the text outgrows the eight lines.
    const double line = lineHeight();
    const bool overflows = m_text->document()->blockCount() > mostLines || height >= mostLines * line - 0.5;
    m_text->setVerticalScrollBarPolicy(overflows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (std::abs(m_draft->fieldHeight() - height) <= 0.5)
        return;
    // Written on the next turn of the event loop, never while the text
    // view is in the middle of an edit.
    QTimer::singleShot(0, this, [this, height] {
        if (m_draft)
            m_draft->setFieldHeight(height);
    });
}

bool ComposerField::routeNumber(int n) {
    if (!m_draft || !m_chat.peer || !m_draft->attachments().isEmpty() || m_draft->command() || m_draft->mention())
        return false;
    return m_draft->handle(ChatKey::number(n), *m_chat.peer);
}

void ComposerField::pick(const ChatCommand& command) {
    if (!m_draft)
        return;
    m_draft->setCommand(std::nullopt);
    const QString line = QLatin1Char('/') + command.name;
    if (std::holds_alternative<ChatCommand::Prompt>(command.action) && command.needsArguments()) {
        m_draft->setText(line + QLatin1Char(' '));
        return;
    }
    m_draft->setText(line);
    if (m_chat.peer)
        m_draft->send(*m_chat.peer);
}

bool ComposerField::routeReturn(const QKeyEvent& event) {
    if (event.modifiers() & Qt::ShiftModifier) {
        // A new paragraph, as typed text is: never a soft line break.
        m_text->textCursor().insertText(QStringLiteral("\n"));
        m_text->ensureCursorVisible();
        return true;
    }
    if (paletteShown()) {
        pick(m_commands.at(clampedRow(m_draft->commandIndex(), m_commands.size())));
        return true;
    }
    if (mentionShown()) {
        m_draft->insertMention(m_matches.at(clampedRow(m_draft->mentionIndex(), m_matches.size())));
        return true;
    }
    if (draftEmpty()) {
        // A held Return never answers a card.
        if (event.isAutoRepeat())
            return true;
        if (m_chat.peer && m_draft->handle(ChatKey::enter(), *m_chat.peer))
            return true;
    }
    if (m_send)
        m_send();
    return true;
}

bool ComposerField::routeTab() {
    if (paletteShown()) {
        const ChatCommand& command = m_commands.at(clampedRow(m_draft->commandIndex(), m_commands.size()));
        m_draft->setCommand(std::nullopt);
        m_draft->setText(QLatin1Char('/') + command.name + QLatin1Char(' '));
        return true;
    }
    if (mentionShown()) {
        m_draft->insertMention(m_matches.at(clampedRow(m_draft->mentionIndex(), m_matches.size())));
        return true;
    }
    return false;
}

bool ComposerField::routeArrow(int step) {
    if (paletteShown()) {
        m_draft->setCommandIndex(wrappedRow(m_draft->commandIndex(), step, m_commands.size()));
        return true;
    }
    if (mentionShown()) {
        m_draft->setMentionIndex(wrappedRow(m_draft->mentionIndex(), step, m_matches.size()));
        return true;
    }
    if (draftEmpty() && m_chat.peer)
        return m_draft->handle(step < 0 ? ChatKey::up() : ChatKey::down(), *m_chat.peer);
    return false;
}

bool ComposerField::routeEscape() {
    if (m_draft->command()) {
        m_draft->setCommand(std::nullopt);
        return true;
    }
    if (m_draft->mention()) {
        m_draft->setMention(std::nullopt);
        return true;
    }
    if (m_chat.peer && m_draft->handle(ChatKey::escape(), *m_chat.peer))
        return true;
    if (m_chat.isWorking && m_chat.isWorking()) {
        if (m_chat.interrupt)
            m_chat.interrupt();
        return true;
    }
    if (m_voice && m_voice->isSpeaking())
        m_voice->stopSpeaking();
    return true;
}

bool ComposerField::route(QKeyEvent& event) {
    if (!m_draft)
        return false;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return routeReturn(event);
    case Qt::Key_Tab:
        return isPlain(event) && routeTab();
    case Qt::Key_Up:
        return isPlain(event) && routeArrow(-1);
    case Qt::Key_Down:
        return isPlain(event) && routeArrow(+1);
    case Qt::Key_Escape:
        return isPlain(event) && routeEscape();
    default:
        return false;
    }
}

bool ComposerField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_text) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (route(*static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::ShortcutOverride: {
            // Escape is the composer's own, before any shortcut of the
            // window.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && isPlain(*key))
                key->accept();
            break;
        }
        case QEvent::Resize:
            measure();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kestro
