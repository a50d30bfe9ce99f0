#pragma once

#include "kit/KeyedChildren.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace kestro {

class RecentRow;

// The welcome view's list of recently opened folders under the header
// "Recent", one row per folder in the given order. A folder keeps its row
// when the list reorders.
class RecentFolders : public QWidget {
    Q_OBJECT
public:
    explicit RecentFolders(std::function<void(const QString& folder)> open, QWidget* parent = nullptr);

    void setFolders(const QStringList& folders);
    const QList<RecentRow*>& rows() const { return m_rows.ordered(); }

private:
    std::function<void(const QString&)> m_open;
    QLabel* m_header;
    QVBoxLayout* m_column;
    KeyedChildren<QString, RecentRow> m_rows;
};

} // namespace kestro
