/*
 * Builds the widget that fills a window, in one of two forms. Outside a space app it is a fixed
 * page with a label and a button that asks the workspace for its open panel. In a space app it is
 * a SpaceContent, which stacks a label over a view of the workspace's terminal panel and lays them
 * out again on the panel's signals; the shortcuts only change the panel's visibility, and the
 * layout follows from that.
 */
#include "app/shell/ConsoleArrangement.h"

#include "app/Workspace.h"
#include "console/TerminalPanel.h"
#include "console/views/TerminalPanelView.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace kestro {

namespace ConsoleArrangement {

namespace {

QLabel* placeholderLabel(QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("Kestro"), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

class SpaceContent : public QWidget {
public:
    SpaceContent(Workspace& workspace, QWidget* parent) : QWidget(parent), m_workspace(&workspace) {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        m_placeholder = placeholderLabel(this);
        m_layout->addWidget(m_placeholder);
        // The signal tells only of later changes, so the first panel is taken up by the direct
        // call below.
        connect(&workspace, &Workspace::terminalChanged, this, &SpaceContent::follow);
        follow();
    }

    void toggleConsole() {
        TerminalPanel& panel = m_workspace->terminal();
        if (panel.isVisible())
            panel.hide();
        else
            panel.show();
    }

private:
    // Moves over to the workspace's current panel: the view and connections of the previous one go
    // first, so its signals no longer rearrange this widget. On the first call there is nothing to
    // drop, and deleting a null pointer does nothing.
    void follow() {
        delete m_console;
        for (const auto& c : m_connections)
            disconnect(c);
        m_connections.clear();
        TerminalPanel& panel = m_workspace->terminal();
        m_console = new TerminalPanelView(panel, this);
        m_layout->addWidget(m_console);
        const auto arrange = [this] { arrange_(); };
        m_connections = {connect(&panel, &TerminalPanel::isVisibleChanged, this, arrange),
                         connect(&panel, &TerminalPanel::editorFractionChanged, this, arrange),
                         connect(&panel, &TerminalPanel::isMaximizedChanged, this, arrange)};
        arrange_();
    }

    void arrange_() {
        TerminalPanel& panel = m_workspace->terminal();
        const bool shown = panel.isVisible();
        const bool maximized = shown && panel.isMaximized();
        m_console->setVisible(shown);
        m_placeholder->setVisible(!maximized);
        // The editor's share in thousandths, as layouts take whole stretch factors: a fraction of
        // 0.6 gives the label 600 and the console 400. Out-of-range fractions are clamped, and the
        // floor of 1 below keeps either side from a factor of 0 at the extremes. A hidden widget
        // takes no room, so while maximized the console gets the full height whatever its factor.
        const int editor = static_cast<int>(std::lround(std::clamp(panel.editorFraction(), 0.0, 1.0) * 1000));
        m_layout->setStretchFactor(m_placeholder, shown ? std::max(1, editor) : 1);
        m_layout->setStretchFactor(m_console, std::max(1, 1000 - editor));
    }

    QPointer<Workspace> m_workspace;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_placeholder = nullptr;
    QPointer<TerminalPanelView> m_console;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace

QWidget* make(Workspace& workspace, bool isSpaceApp, QWidget* window) {
    if (!isSpaceApp) {
        auto* content = new QWidget(window);
        auto* layout = new QVBoxLayout(content);
        // Equal stretches here and after the button keep the pair centred vertically.
        layout->addStretch(1);
        layout->addWidget(placeholderLabel(content));
        auto* open = new QPushButton(QStringLiteral("Open…"), content);
        QObject::connect(open, &QPushButton::clicked, &workspace, [w = QPointer<Workspace>(&workspace)] {
            if (w)
                w->presentOpenPanel();
        });
        layout->addWidget(open, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        return content;
    }
    auto* content = new SpaceContent(workspace, window);
    // The shortcuts belong to the window, so they work wherever its focus is, but the connections
    // end with the content they toggle.
    for (const QKeySequence& keys : {QKeySequence(QStringLiteral("Ctrl+J")), QKeySequence(QStringLiteral("Ctrl+Shift+J"))}) {
        auto* shortcut = new QShortcut(keys, window);
        QObject::connect(shortcut, &QShortcut::activated, content, [content] { content->toggleConsole(); });
    }
    return content;
}

} // namespace ConsoleArrangement

} // namespace kestro
