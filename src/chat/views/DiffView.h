#pragma once

#include "chat/LineDiff.h"
#include "chat/engine/ChatEdit.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace kestro {

class ChatLinkButton;
class ChatText;
class HorizontalScroll;

// The edits of one call as one block of diff rows: "+" on green for added
// lines, "−" on red for removed ones, the rest plain, with a "⋯" row between
// edits. It shows the first 40 rows, and all of them after a click on
// "Show all %lld lines" (up to 10,000 of them). The rows are worked out once per change of the
// edits; the text can be selected and copied.
class DiffView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCollapsedRows = 40;

    explicit DiffView(const QList<ChatEdit>& edits = {}, QWidget* parent = nullptr);
    ~DiffView() override;

    // Works the rows out again only when the edits differ.
    void setEdits(const QList<ChatEdit>& edits);
    const QList<ChatEdit>& edits() const { return m_edits; }

    const QList<LineDiff::Line>& rows() const { return m_rows; }
    int shownRowCount() const;
    bool showsAll() const { return m_showsAll; }
    void setShowsAll(bool all);
    // "Show all …" / "Show less"; hidden for 40 rows or fewer.
    ChatLinkButton* toggleButton() const { return m_toggle; }
    ChatText* textView() const { return m_text; }

    // The rows of all edits with a "⋯" row between two edits.
    static QList<LineDiff::Line> rows(const QList<ChatEdit>& edits);
    // How many times any diff view has worked out its rows (for benchmarks).
    static qint64 computations();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showRows();
    void applyScale();

    QList<ChatEdit> m_edits;
    QList<LineDiff::Line> m_rows;
    bool m_showsAll = false;

    QVBoxLayout* m_column;
    QWidget* m_block;
    HorizontalScroll* m_scroll;
    ChatText* m_text;
    ChatLinkButton* m_toggle;
    friend class DiffRows;
};

} // namespace kestro
