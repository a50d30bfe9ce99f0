#pragma once

#include "chat/views/ChatListRow.h"
#include "kit/ReusedRows.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace kestro {

class MentionRow;

// The files offered for an "@" word, best first, on a glass card: one row
// each with the kind's symbol in its colour, the file's name and, for a
// file below the project's top, its folder cut at its head. The keyboard's
// row is highlighted; a click on a row chooses its path.
class MentionList : public QWidget {
    Q_OBJECT
public:
    MentionList(std::function<void(const QString&)> choose, QWidget* parent = nullptr);

    void setMatches(const QStringList& matches, int selection);
    const QStringList& matches() const { return m_matches; }
    int selection() const { return m_selection; }
    QList<MentionRow*> rows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyScale();

    std::function<void(const QString&)> m_choose;
    QStringList m_matches;
    int m_selection = 0;
    ReusedRows<MentionRow> m_rows;
    double m_z = 1.0;
};

// One file of the mention list.
class MentionRow : public ChatListRow {
    Q_OBJECT
public:
    explicit MentionRow(QWidget* parent = nullptr);

    void setPath(const QString& path, bool highlighted);
    const QString& path() const { return m_path; }
    // The folder part as shown: empty for a file at the project's top.
    static QString folderOf(const QString& path);

protected:
    void paintContent(QPainter& painter, const QRectF& area) override;

private:
    QString m_path;
};

} // namespace kestro
