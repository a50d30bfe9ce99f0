#pragma once

#include <QWidget>

namespace kestro {

// The placeholder after the last chip while a drag is over the header's
// free area: a dashed "New Tab" pill for a pane, which would become a new
// tab, or a slim bar for a tab, which would move to the end.
class NewTabGhost : public QWidget {
    Q_OBJECT
public:
    explicit NewTabGhost(QWidget* parent = nullptr);

    bool isGroup() const { return m_isGroup; }
    void setGroup(bool isGroup);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    bool m_isGroup = false;
};

} // namespace kestro
