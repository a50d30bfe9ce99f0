#pragma once

#include "chat/engine/ChatCommand.h"
#include "chat/views/CommandRow.h"
#include "kit/ReusedRows.h"

#include <QList>
#include <QWidget>

class QScrollArea;

#include <functional>

namespace kestro {

// The command palette: the matching slash commands in rows on a glass card,
// at most 300 × z high (a longer list scrolls), the keyboard's row
// highlighted and scrolled into view whenever it moves. It neither filters
// nor takes keys; a click on a row chooses that row's command.
class CommandList : public QWidget {
    Q_OBJECT
public:
    CommandList(std::function<void(const ChatCommand&)> choose, QWidget* parent = nullptr);

    void setMatches(const QList<ChatCommand>& matches, int selection);
    const QList<ChatCommand>& matches() const { return m_matches; }
    int selection() const { return m_selection; }
    QList<CommandRow*> rows() const;
    QScrollArea* scrollArea() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyScale();

    std::function<void(const ChatCommand&)> m_choose;
    QList<ChatCommand> m_matches;
    int m_selection = -1;
    QScrollArea* m_scroll;
    QWidget* m_column;
    ReusedRows<CommandRow> m_rows;
    double m_z = 1.0;
};

} // namespace kestro
