#include "console/ConsolePane.h"

#include "console/PaneChat.h"
#include "console/PaneTerminal.h"

namespace kestro {

std::optional<QString> trimmedName(const std::optional<QString>& name) {
    if (!name)
        return std::nullopt;
    qsizetype begin = 0;
    qsizetype end = name->size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space; };
    while (begin < end && blank(name->at(begin)))
        ++begin;
    while (end > begin && blank(name->at(end - 1)))
        --end;
    if (begin == end)
        return std::nullopt;
    return name->mid(begin, end - begin);
}

ConsolePane::ConsolePane(Content content, PaneStyle style, std::optional<QString> name)
    : m_id(QUuid::createUuid()), m_content(std::move(content)), m_style(std::move(style)), m_name(std::move(name)) {
    watchTitle();
    applyStyle();
}

ConsolePane::~ConsolePane() = default;

void ConsolePane::setContent(Content content) {
    if (content == m_content)
        return;
    m_content = std::move(content);
    watchTitle();
    Q_EMIT contentChanged();
    Q_EMIT labelChanged();
}

void ConsolePane::watchTitle() {
    QObject::disconnect(m_titleConnection);
    if (m_content.terminal)
        m_titleConnection = connect(m_content.terminal.get(), &PaneTerminal::titleChanged, this,
                                    &ConsolePane::labelChanged);
    else if (m_content.chat)
        m_titleConnection = connect(m_content.chat.get(), &PaneChat::titleChanged, this, &ConsolePane::labelChanged);
}

void ConsolePane::setStyle(const PaneStyle& style) {
    if (style == m_style)
        return;
    m_style = style;
    applyStyle();
    Q_EMIT styleChanged();
}

void ConsolePane::applyStyle() {
    if (m_content.terminal)
        m_content.terminal->setStyle(m_style);
}

void ConsolePane::resetStyle() {
    setStyle(PaneStyle::plainDefault());
    setName(std::nullopt);
}

PaneKind ConsolePane::kind() const {
    return m_content.terminal ? m_content.terminal->kind() : PaneKind::chat;
}

void ConsolePane::setName(std::optional<QString> name) {
    if (name == m_name)
        return;
    m_name = std::move(name);
    Q_EMIT nameChanged();
    Q_EMIT labelChanged();
}

void ConsolePane::setSwapping(bool swapping) {
    if (swapping == m_isSwapping)
        return;
    m_isSwapping = swapping;
    Q_EMIT isSwappingChanged();
}

void ConsolePane::setEditingStyle(bool editing) {
    if (editing == m_isEditingStyle)
        return;
    m_isEditingStyle = editing;
    Q_EMIT isEditingStyleChanged();
}

QString ConsolePane::label() const {
    if (const auto trimmed = trimmedName(m_name))
        return *trimmed;
    return defaultLabel();
}

QString ConsolePane::defaultLabel() const {
    if (m_content.chat)
        return m_content.chat->title();
    if (!m_content.terminal)
        return {};
    if (m_content.terminal->kind() == PaneKind::claude)
        return QStringLiteral("Claude");
    return m_content.terminal->title();
}

std::optional<ClaudeSessionID> ConsolePane::claudeSessionID() const {
    if (m_content.chat)
        return m_content.chat->sessionID();
    if (m_content.terminal)
        return m_content.terminal->claudeSessionID();
    return std::nullopt;
}

QString ConsolePane::paneKey() const {
    if (m_content.chat)
        return m_content.chat->sessionID().key();
    return m_content.terminal ? m_content.terminal->paneKey() : QString();
}

} // namespace kestro
