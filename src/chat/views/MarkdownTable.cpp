#include "chat/views/MarkdownTable.h"

#include "chat/views/ChatContext.h"
#include "chat/views/ChatInlineText.h"
#include "chat/views/ChatStyle.h"
#include "chat/views/ChatText.h"
#include "chat/views/HorizontalScroll.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kestro {

namespace {

constexpr double kCellSize = 13;

class GridDivider : public QWidget {
public:
    explicit GridDivider(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ChatStyle::separator(this));
    }
};

} // namespace

MarkdownTable::MarkdownTable(QStringList header, QList<QStringList> rows, ChatFileLinks& links, QWidget* parent)
    : QWidget(parent), m_header(std::move(header)), m_rows(std::move(rows)), m_links(links) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_grid = new QWidget;
    m_layout = new QGridLayout(m_grid);
    m_layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll = new HorizontalScroll(m_grid, this);
    m_scroll->setAccessibleName(QStringLiteral("Table"));
    column->addWidget(m_scroll);
    m_divider = new GridDivider(m_grid);
    reshape();
}

void MarkdownTable::setTable(QStringList header, QList<QStringList> rows) {
    if (header == m_header && rows == m_rows)
        return;
    m_header = std::move(header);
    m_rows = std::move(rows);
    reshape();
    refresh();
}

ChatText* MarkdownTable::cell(int row, int column) const {
    if (row < 0 || row >= int(m_cells.size()) || column < 0 || column >= int(m_cells[row].size()))
        return nullptr;
    return m_cells[row][column];
}

// Makes or drops cells to match the table's shape.
void MarkdownTable::reshape() {
    int columns = int(m_header.size());
    for (const QStringList& row : m_rows)
        columns = std::max(columns, int(row.size()));
    const auto gridRow = [](int row) { return row == 0 ? 0 : row + 1; };
    const int rows = int(m_rows.size()) + 1;
    while (int(m_cells.size()) > rows) {
        for (ChatText* text : m_cells.back())
            delete text;
        m_cells.pop_back();
    }
    m_cells.resize(rows);
    for (int r = 0; r < rows; ++r) {
        const QStringList& cells = r == 0 ? m_header : m_rows[r - 1];
        std::vector<ChatText*>& line = m_cells[r];
        while (int(line.size()) > cells.size()) {
            delete line.back();
            line.pop_back();
        }
        while (int(line.size()) < cells.size()) {
            auto* text = new ChatText(m_grid);
            text->setWrapping(false);
            m_layout->addWidget(text, gridRow(r), int(line.size()), Qt::AlignLeft | Qt::AlignTop);
            line.push_back(text);
        }
    }
    if (columns != m_columns) {
        m_layout->removeWidget(m_divider);
        m_layout->addWidget(m_divider, 1, 0, 1, std::max(columns, 1));
        m_columns = columns;
    }
}

bool MarkdownTable::refresh() {
    const double z = ChatContext::scaleOf(this);
    const QString folder = ChatContext::folderOf(this);
    m_layout->setContentsMargins(0, ChatStyle::pixels(4, z), 0, ChatStyle::pixels(4, z));
    m_layout->setHorizontalSpacing(ChatStyle::pixels(16, z));
    m_layout->setVerticalSpacing(ChatStyle::pixels(6, z));
    const QFont header = ChatStyle::font(kCellSize, z, QFont::DemiBold);
    const QFont body = ChatStyle::font(kCellSize, z);
    const QColor color = ChatStyle::primary(this);
    bool pending = false;
    for (int r = 0; r < int(m_cells.size()); ++r) {
        const QStringList& cells = r == 0 ? m_header : m_rows[r - 1];
        for (int c = 0; c < int(m_cells[r].size()); ++c) {
            ChatText* text = m_cells[r][c];
            text->setFont(r == 0 ? header : body);
            text->setColor(color);
            bool waiting = false;
            text->setText(ChatInline::attributed(cells[c], kCellSize * z, folder, this, m_links, &waiting));
            pending = pending || waiting;
        }
    }
    return pending;
}

} // namespace kestro
