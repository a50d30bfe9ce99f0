#include "app/shell/TitleRow.h"

#include "app/Workspace.h"
#include "kit/Bind.h"
#include "kit/ChromeScheme.h"
#include "kit/FontSize.h"
#include "kit/PlainToolTip.h"
#include "platform/KeyNames.h"
#include "platform/Reveal.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace kestro {

SidebarToggle::SidebarToggle(Workspace& workspace, QWidget* parent)
    : QAbstractButton(parent), m_workspace(workspace) {
    setObjectName(QStringLiteral("sidebarToggle"));
    setFixedSize(kSize, kSize);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { m_workspace.toggleSidebar(); });
    bind(&workspace, &Workspace::sidebarVisibleChanged, this, [this](Workspace& w) {
        const bool visible = w.isSidebarVisible();
        setToolTip(KeyNames::visible(visible ? QStringLiteral("Hide Sidebar (⌘S)") : QStringLiteral("Show Sidebar (⌘S)")));
        setAccessibleName(visible ? QStringLiteral("Hide sidebar") : QStringLiteral("Show sidebar"));
    });
}

void SidebarToggle::paintEvent(QPaintEvent*) {
    // A rounded window outline with its left pane marked off: the sidebar.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = chromeScheme(this).value_or(true);
    QColor ink = secondaryInk(dark);
    if (isDown())
        ink = primaryInk(dark);
    QPen pen(ink, 1.3);
    p.setPen(pen);
    const QRectF box(QPointF(width() / 2.0 - 8, height() / 2.0 - 6.5), QSizeF(16, 13));
    p.drawRoundedRect(box, 2.5, 2.5);
    p.drawLine(QPointF(box.left() + 5.5, box.top()), QPointF(box.left() + 5.5, box.bottom()));
    for (int i = 0; i < 3; ++i) {
        const double y = box.top() + 3 + i * 2.2;
        p.drawLine(QPointF(box.left() + 1.8, y), QPointF(box.left() + 3.8, y));
    }
}

// One line of bold text that loses its middle, never wraps, when too long.
class ProjectNameLabel : public QWidget {
public:
    explicit ProjectNameLabel(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont f = font();
        f.setBold(true);
        setFont(FontSize::sized(f, 19));
        setFixedHeight(fontMetrics().height());
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString& text) {
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    const QString& text() const { return m_text; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(primaryInk(chromeScheme(this).value_or(true)));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(m_text, Qt::ElideMiddle, width()));
    }

private:
    QString m_text;
};

TitleRow::TitleRow(Workspace& workspace, QWidget* spaceIcon, Factory makePill, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_makePill(std::move(makePill)) {
    setObjectName(QStringLiteral("titleRow"));
    setAccessibleName(QStringLiteral("Title"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(10);
    m_room = new QWidget(this);
    m_room->setFixedSize(kButtonRoom, 1);
    m_room->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_room);
    // The toggle keeps 4 pixels of trailing padding of its own.
    m_toggleBox = new QWidget(this);
    auto* box = new QHBoxLayout(m_toggleBox);
    box->setContentsMargins(0, 0, 4, 0);
    m_toggle = new SidebarToggle(workspace, m_toggleBox);
    box->addWidget(m_toggle);
    row->addWidget(m_toggleBox);
    m_name = new ProjectNameLabel(this);
    row->addWidget(m_name, 1);
    row->addSpacing(2); // at least 12 pixels before what follows the name
    if (spaceIcon) {
        spaceIcon->setParent(this);
        row->addWidget(spaceIcon);
    }

    bind(&workspace, &Workspace::sidebarVisibleChanged, this, [this](Workspace&) { refresh(); });
    bind(&workspace, &Workspace::spaceChanged, this, [this](Workspace&) { refresh(); });
    connect(&workspace.projectTree(), &ProjectTree::rootChanged, this, &TitleRow::refresh);
}

QString TitleRow::projectName() const { return m_name->text(); }

void TitleRow::refresh() {
    const bool hidden = !m_workspace.isSidebarVisible();
    m_room->setVisible(hidden);
    m_toggleBox->setVisible(hidden);
    auto* row = static_cast<QHBoxLayout*>(layout());
    if (hidden && !m_pill && m_makePill) {
        m_pill = m_makePill(this);
        if (m_pill)
            row->insertWidget(row->indexOf(m_name) + 2, m_pill); // after the name's spacing
    } else if (!hidden && m_pill) {
        delete m_pill.data();
    }
    // The window's menu button stands at the band's right end.
    row->setContentsMargins(hidden ? 14 : 8, 0, 14 + kMenuButtonRoom, 0);
    const QString folder = m_workspace.root() ? m_workspace.root()->url() : QString();
    m_name->setText(m_workspace.space().displayName(folder));
    setPlainToolTip(this, folder);
}

void TitleRow::contextMenuEvent(QContextMenuEvent* event) {
    const QString folder = m_workspace.root() ? m_workspace.root()->url() : QString();
    QMenu menu(this);
    menu.addAction(QStringLiteral("Edit Space…"), this, [this] {
        // The space settings hang from the space bar inside the sidebar.
        if (!m_workspace.isSidebarVisible())
            m_workspace.toggleSidebar();
        m_workspace.setEditingSpace(true);
    });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Reveal in File Manager"), this, [folder] { Reveal::inFileManager(folder); });
    menu.addAction(QStringLiteral("Copy Path"), this, [folder] {
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(folder);
    });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Open Folder…"), this, [this] { m_workspace.presentOpenPanel(); });
    menu.addAction(QStringLiteral("Close Folder"), this, [this] { m_workspace.closeFolder(); });
    menu.exec(event->globalPos());
}

} // namespace kestro
