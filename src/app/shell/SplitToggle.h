#pragma once

#include <QAbstractButton>

namespace kestro {

class OpenTabs;

// The button at the end of the tab bar that opens or closes the split view.
class SplitToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SplitToggle(OpenTabs& tabs, QWidget* parent = nullptr);

    bool isSplitOpen() const;
    // The symbol shown: filled while the split is open.
    QString symbol() const;
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    OpenTabs& m_tabs;
};

} // namespace kestro
