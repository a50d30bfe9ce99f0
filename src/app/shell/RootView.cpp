#include "app/shell/RootView.h"

#include "app/Workspace.h"
#include "app/shell/KeptTextNotice.h"
#include "app/shell/SidebarColumn.h"
#include "app/shell/TitleRow.h"
#include "app/shell/WindowChrome.h"
#include "kit/ChromeScheme.h"
#include "kit/Follower.h"
#include "kit/Motion.h"
#include "kit/NinePatch.h"
#include "kit/Theme.h"
#include "kit/WindowAppearance.h"
#include "platform/Appearance.h"
#include "spaces/SpaceAppearance.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace kestro {

namespace {

// The card's soft shadow, 3 pixels down, fading over 10 pixels. It lies over
// the backdrop and under the card, and takes no clicks.
class CardShadow : public QWidget {
public:
    QPointer<QWidget> card;

    explicit CardShadow(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!card || !card->isVisible())
            return;
        QPainter p(this);
        // The card hides what lies under it: only its rim is painted.
        const QRect inner = card->geometry().adjusted(int(SpaceCard::kRadius), int(SpaceCard::kRadius),
                                                      -int(SpaceCard::kRadius), -int(SpaceCard::kRadius));
        m_patch.paint(p, card->geometry().translated(0, 3), event->region() - QRegion(inner));
    }

private:
    // Ten rounded rectangles, each 0.6 pixels out from the last: 6 pixels
    // and the antialiased one beyond; the corners' curves end 12 pixels in.
    NinePatch m_patch{7, int(SpaceCard::kRadius) + 1, [](QPainter& p, const QRectF& r) {
                          p.setRenderHint(QPainter::Antialiasing);
                          p.setPen(Qt::NoPen);
                          for (int i = 10; i >= 1; --i) {
                              p.setBrush(QColor(0, 0, 0, int(0.18 * 255 * (11 - i) / 10.0 / 5.5)));
                              p.drawRoundedRect(r.adjusted(-i * 0.6, -i * 0.6, i * 0.6, i * 0.6), 12 + i * 0.6,
                                                12 + i * 0.6);
                          }
                      }};
};

// The project page: places its members by hand and, without a backdrop
// view, paints the space's frame colour.
class ProjectPage : public QWidget {
public:
    std::function<void()> layOut;
    std::function<QColor()> frameColour;

    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override {
        if (layOut)
            layOut();
    }
    void paintEvent(QPaintEvent*) override {
        if (!frameColour)
            return;
        QPainter p(this);
        p.fillRect(rect(), frameColour());
    }
};

class DropHighlight : public QWidget {
public:
    explicit DropHighlight(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(9, 9, -9, -9), 13, 13);
    }
};

QWidget* make(const RootView::Factory& factory, QWidget* parent) {
    return factory ? factory(parent) : nullptr;
}

} // namespace

RootView::RootView(Workspace& workspace, Defaults& windowSettings, Views views, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_settings(windowSettings), m_views(std::move(views)) {
    setObjectName(QStringLiteral("rootView"));
    setAcceptDrops(true);
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_project = new ProjectPage(this);
    m_project->setObjectName(QStringLiteral("projectLayout"));
    m_pages->addWidget(m_project);
    m_dropHighlight = new DropHighlight(this);
    m_sidebar = new Follower(this, 1.0, [this](const QVariant&) { layOutProject(); });

    connect(&workspace.projectTree(), &ProjectTree::rootChanged, this, &RootView::applyRoot);
    connect(&workspace, &Workspace::spaceChanged, this, &RootView::applyAppearance);
    connect(&workspace, &Workspace::sidebarVisibleChanged, this, &RootView::slideSidebar);
    connect(&Appearance::shared(), &Appearance::changed, this, &RootView::applyAppearance);
    applyRoot();
}

std::optional<bool> RootView::preferredAppearance(bool folderOpen, SpaceAppearance appearance) {
    // The projects home is always dark.
    if (!folderOpen)
        return true;
    switch (appearance) {
    case SpaceAppearance::light:
        return false;
    case SpaceAppearance::dark:
        return true;
    case SpaceAppearance::system:
        break;
    }
    return std::nullopt;
}

std::optional<QString> RootView::droppedPath(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return std::nullopt;
    const QUrl first = data->urls().constFirst();
    if (!first.isLocalFile() || first.toLocalFile().isEmpty())
        return std::nullopt;
    return QFileInfo(first.toLocalFile()).absoluteFilePath();
}

bool RootView::isProjectShown() const { return m_pages->currentWidget() == m_project; }

void RootView::applyRoot() {
    const bool open = m_workspace.root().has_value();
    if (open && !m_titleRow) {
        auto* page = static_cast<ProjectPage*>(m_project);
        m_backdrop = make(m_views.backdrop, page);
        if (!m_backdrop)
            page->frameColour = [this] {
                return m_workspace.space().frameColor(WindowAppearance::isDark(this), 0);
            };
        m_column = new SidebarColumn(m_workspace, m_settings, make(m_views.sidebar, nullptr), page);
        connect(m_column, &SidebarColumn::columnWidthChanged, this, &RootView::layOutProject);
        m_titleRow = new TitleRow(m_workspace, make(m_views.spaceIcon, nullptr), m_views.attentionPill, page);
        m_detail = new DetailView(m_workspace, m_views.detail);
        // What the last run could not save, and where it went, stands over
        // the detail area until the user has seen it.
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_keptText = new KeptTextNotice(m_workspace, content);
        column->addWidget(m_keptText);
        column->addWidget(m_detail, 1);
        m_shadow = new CardShadow(page);
        m_card = new SpaceCard(content, page);
        static_cast<CardShadow*>(m_shadow)->card = m_card;
        m_edge = new SidebarEdge(page);
        m_edge->setColumn(m_column);
        page->layOut = [this] { layOutProject(); };
        m_sidebar->moveTo(m_workspace.isSidebarVisible() ? 1.0 : 0.0);
    }
    if (open) {
        m_pages->setCurrentWidget(m_project);
    } else {
        if (!m_home) {
            m_home = make(m_views.projectsHome, this);
            if (!m_home)
                m_home = new QWidget(this);
            m_pages->addWidget(m_home);
        }
        m_pages->setCurrentWidget(m_home);
    }
    applyAppearance();
    layOutProject();
}

void RootView::applyAppearance() {
    const bool open = m_workspace.root().has_value();
    // The project's name as the title row shows it, following a rename.
    if (QWidget* w = window(); w && w != this)
        w->setWindowTitle(open ? m_workspace.space().displayName(m_workspace.root()->url()) : QStringLiteral("Kestro"));
    if (QWidget* w = window(); w && w != this && w->isWindow())
        WindowAppearance::setWindowAppearance(w, preferredAppearance(open, m_workspace.space().appearance));
    const bool windowDark = WindowAppearance::isDark(this);
    // Only the tint is set here; every other role still follows the window.
    QPalette tinted;
    tinted.setColor(QPalette::Highlight, open ? m_workspace.space().accent() : Theme::brand());
    setPalette(tinted);
    if (m_column) {
        const bool chrome = chromeIsDark(m_workspace.space().frameColor(windowDark, 0));
        setChromeScheme(m_column, chrome);
        setWindowColorScheme(m_column, windowDark);
        setChromeScheme(m_titleRow, chrome);
        m_column->update();
        m_titleRow->update();
    }
    update();
}

void RootView::slideSidebar() {
    // The column slides in from the left edge, or out to it, fading as it
    // goes; the title row and the card follow its edge. A motion stays open
    // until the last step, so the console's grids change once, at the end.
    const bool visible = m_workspace.isSidebarVisible();
    m_sidebar->moveTo(visible ? 1.0 : 0.0, m_titleRow ? std::optional(Motion::toggle()) : std::nullopt,
                      visible ? QStringLiteral("⌘S show") : QStringLiteral("⌘S hide"));
    layOutProject(); // the edge goes at once
}

double RootView::sidebarShown() const { return m_sidebar->value().toDouble(); }

void RootView::layOutProject() {
    if (!m_titleRow)
        return;
    const int w = m_project->width();
    const int h = m_project->height();
    if (m_backdrop)
        m_backdrop->setGeometry(0, 0, w, h);
    m_shadow->setGeometry(0, 0, w, h);
    const bool sidebar = m_workspace.isSidebarVisible();
    const double shown = sidebarShown();
    const int fullW = int(std::lround(m_column->columnWidth()));
    const int columnW = int(std::lround(fullW * shown));
    m_column->setVisible(shown > 0);
    if (shown > 0 && shown < 1) {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_column->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(m_column);
            m_column->setGraphicsEffect(fade);
        }
        fade->setOpacity(shown);
    } else if (m_column->graphicsEffect()) {
        m_column->setGraphicsEffect(nullptr);
    }
    if (shown > 0)
        m_column->setGeometry(columnW - fullW, 0, fullW, h);
    // The edge is there only while the sidebar is (and stays) shown.
    const bool edge = sidebar && shown == 1;
    m_edge->setVisible(edge);
    if (edge)
        m_edge->setGeometry(columnW - SidebarEdge::kWidth / 2, 0, SidebarEdge::kWidth, h);
    m_titleRow->setGeometry(columnW, 0, w - columnW, TitleRow::kHeight);
    const int padIn = SpaceCard::padding(true).left();
    const int padOut = SpaceCard::padding(false).left();
    QMargins pad = SpaceCard::padding(sidebar);
    pad.setLeft(int(std::lround(padOut + (padIn - padOut) * shown)));
    m_card->setGeometry(QRect(columnW, TitleRow::kHeight, w - columnW, h - TitleRow::kHeight).marginsRemoved(pad));
    m_shadow->lower();
    if (m_backdrop)
        m_backdrop->lower();
    m_edge->raise();
    m_project->update();
}

void RootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_dropHighlight->setGeometry(rect());
}

void RootView::setDropTargeted(bool targeted) {
    m_dropHighlight->setGeometry(rect());
    m_dropHighlight->setVisible(targeted);
    m_dropHighlight->raise();
}

void RootView::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    setDropTargeted(true);
}

void RootView::dragLeaveEvent(QDragLeaveEvent*) { setDropTargeted(false); }

// A press that no view takes, in either state, moves the window once the
// pointer leaves the spot (the window manager then holds the pointer, so a
// press alone leaves it to us and a double click still arrives); a double
// click in the top band maximises or restores it.
void RootView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_movePress = event->globalPosition();
}

void RootView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_movePress || !(event->buttons() & Qt::LeftButton) || !window()->windowHandle())
        return;
    if ((event->globalPosition() - *m_movePress).manhattanLength() < QApplication::startDragDistance())
        return;
    m_movePress.reset();
    window()->windowHandle()->startSystemMove();
}

void RootView::mouseReleaseEvent(QMouseEvent*) { m_movePress.reset(); }

void RootView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() < WindowChrome::kBandHeight)
        WindowChrome::toggleMaximized(window());
}

void RootView::dropEvent(QDropEvent* event) {
    setDropTargeted(false);
    if (!event->mimeData()->hasUrls() || event->mimeData()->urls().isEmpty())
        return;
    event->acceptProposedAction();
    if (const auto path = droppedPath(event->mimeData()))
        m_workspace.open(*path);
}

} // namespace kestro
