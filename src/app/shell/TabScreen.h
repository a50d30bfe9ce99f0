#pragma once

#include "app/WorkspaceTab.h"
#include "platform/Opener.h"

#include <QWidget>

namespace kestro {

// The screen of one tab: the editor screen of a document, the browser
// screen of a browser tab. It is made for one tab and never shows another.
class TabScreen : public QWidget {
    Q_OBJECT
public:
    // `projectFolder` gives the window's project folder (empty without one).
    TabScreen(const WorkspaceTab& tab, const Opener::Function& open, QWidget* parent = nullptr,
              const std::function<QString()>& projectFolder = {});
    ~TabScreen() override;

    const WorkspaceTab& tab() const { return m_tab; }
    QUuid id() const { return m_tab.id(); }
    QWidget* screen() const { return m_screen; }

private:
    WorkspaceTab m_tab;
    QWidget* m_screen;
};

} // namespace kestro
