#pragma once

#include "chat/ChatPanelRow.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestro {

// The rows of a list card (models, effort, permission modes, earlier
// conversations): a check mark on the value in effect, the name, the detail
// and, for conversations, how long ago. The owner holds the highlight: the
// list reports the pointer entering a row (`hover`) and a click (`choose`),
// by the row's index, and is told the highlight back.
class OptionList : public QWidget {
    Q_OBJECT
public:
    OptionList(QList<ChatPanelRow> rows, std::optional<QString> selected, std::optional<int> highlight,
               std::function<void(int)> hover, std::function<void(int)> choose, QWidget* parent = nullptr);

    void setHighlight(std::optional<int> highlight);
    std::optional<int> highlight() const { return m_highlight; }

    // Whether the rows keep a column for the check mark: not for rows with
    // dates when nothing is selected.
    bool hasCheckColumn(const ChatPanelRow& row) const;
    // "yesterday", "3 days ago", in the user's language.
    static QString dateText(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime(),
                            const QLocale& locale = QLocale());

    int count() const { return int(m_buttons.size()); }
    QAbstractButton* button(int index) const { return m_buttons.value(index); }
    const QList<ChatPanelRow>& rows() const { return m_rows; }
    const std::optional<QString>& selected() const { return m_selected; }

private:
    QList<ChatPanelRow> m_rows;
    std::optional<QString> m_selected;
    std::optional<int> m_highlight;
    QList<QAbstractButton*> m_buttons;
};

} // namespace kestro
