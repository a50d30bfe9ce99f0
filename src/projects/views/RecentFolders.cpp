/*
 * Shows a column of rows for the folders last given to setFolders, below a header. Rows are keyed
 * by path, so a later call reuses the row of a folder still listed, builds rows for new paths and
 * deletes those left over. A click goes from the row to the callback given at construction.
 */
#include "projects/views/RecentFolders.h"

#include "kit/FontSize.h"
#include "kit/Shades.h"
#include "kit/WindowAppearance.h"
#include "projects/views/RecentRow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestro {

RecentFolders::RecentFolders(std::function<void(const QString& folder)> open, QWidget* parent)
    : QWidget(parent), m_open(std::move(open)) {
    setObjectName(QStringLiteral("recentFolders"));
    setMaximumWidth(440);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    m_header = new QLabel(QStringLiteral("Recent"), this);
    m_header->setTextFormat(Qt::PlainText);
    m_header->setFont(FontSize::weighted(13, QFont::DemiBold));
    m_header->setContentsMargins(12, 0, 0, 2);
    outer->addWidget(m_header);
    m_column = new QVBoxLayout;
    m_column->setSpacing(2);
    outer->addLayout(m_column);
    WindowAppearance::follow(m_header, [this](bool dark) {
        QPalette palette = m_header->palette();
        QColor ink = Shades::primary(dark);
        ink.setAlphaF(0.62f);
        palette.setColor(QPalette::WindowText, ink);
        m_header->setPalette(palette);
    });
}

void RecentFolders::setFolders(const QStringList& folders) {
    const auto change = m_rows.sync(folders, [](const QString& f) { return f; }, [this](const QString& folder) {
        return new RecentRow(folder, [this, folder] {
            if (m_open)
                m_open(folder);
        }, this);
    });
    for (RecentRow* gone : change.removed)
        delete gone;
    // A box layout keeps insertion order, so the rows are taken out and appended again: with A, B
    // shown and B, A given, re-adding yields B, A.
    for (RecentRow* row : m_rows.ordered())
        m_column->removeWidget(row);
    for (RecentRow* row : m_rows.ordered()) {
        m_column->addWidget(row);
        // A child created after its parent is on screen stays hidden until shown.
        row->show();
    }
}

} // namespace kestro
