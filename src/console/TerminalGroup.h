#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace kestro {

class ConsolePane;

// One tab of the console: a row of panes, left to right. Main thread only.
class TerminalGroup : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)

public:
    using PanePtr = std::shared_ptr<ConsolePane>;

    // A tab with the given panes, no name, the first pane focused.
    explicit TerminalGroup(QList<PanePtr> panes = {});
    ~TerminalGroup() override;

    const QUuid& id() const { return m_id; }

    const QList<PanePtr>& panes() const { return m_panes; }
    // The position of the pane with this id, or -1.
    qsizetype indexOf(const QUuid& paneID) const;
    bool contains(const QUuid& paneID) const { return indexOf(paneID) >= 0; }

    const std::optional<QUuid>& focusedPaneID() const { return m_focusedPaneID; }
    void setFocusedPaneID(std::optional<QUuid> id);
    // The pane named by focusedPaneID, else the first pane, else none.
    PanePtr focusedPane() const;

    const std::optional<QString>& name() const { return m_name; }
    void setName(std::optional<QString> name);

    // The trimmed name when it has text, else the distinct labels of the
    // panes joined by " + ".
    QString title() const;
    // Whether a pane is a chat or a terminal that is not a plain shell.
    bool containsClaude() const;

    // Inserts the pane at `index` (clamped to the ends) and focuses it.
    void insert(PanePtr pane, qsizetype index);
    // Takes the pane out; when it had the focus, its left neighbour (or the
    // new first pane) gets it.
    void detach(const ConsolePane& pane);

Q_SIGNALS:
    void panesChanged();
    void focusedPaneIDChanged();
    void nameChanged();
    void titleChanged();

private:
    void watchLabels();

    QUuid m_id;
    QList<PanePtr> m_panes;
    std::optional<QUuid> m_focusedPaneID;
    std::optional<QString> m_name;
    QList<QMetaObject::Connection> m_labelConnections;
};

} // namespace kestro
