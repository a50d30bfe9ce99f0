#include "app/shell/SidebarView.h"

#include "app/SidebarRows.h"
#include "app/shell/SidebarList.h"
#include "kit/SidebarInk.h"
#include "kit/SpringValue.h"
#include "platform/KeyNames.h"
#include "platform/Symbols.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// Over the list while the project folder is empty and no tab is open.
class EmptyFolderNotice : public QWidget {
public:
    explicit EmptyFolderNotice(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Empty Folder"));
        setAccessibleDescription(description());
        resize(220, 110);
    }
    static QString description() { return KeyNames::visible(QStringLiteral("Press ⌘N to create your first file.")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = SidebarInk::isDark(this);
        const double w = width();
        Symbols::paint(p, QRectF(w / 2 - 18, 8, 36, 30), QStringLiteral("folder"), SidebarInk::secondary(this));
        const QFont title = SidebarMetrics::font(15, QFont::DemiBold);
        p.setFont(title);
        p.setPen(SidebarInk::primary(dark));
        const double titleH = QFontMetricsF(title).height();
        p.drawText(QRectF(0, 46, w, titleH), Qt::AlignCenter, QStringLiteral("Empty Folder"));
        p.setFont(SidebarMetrics::font(12, QFont::Normal));
        p.setPen(SidebarInk::secondary(this));
        p.drawText(QRectF(4, 46 + titleH + 4, w - 8, height() - 46 - titleH - 4), Qt::AlignHCenter | Qt::TextWordWrap,
                   description());
    }
};

// The room along the top edge for the view placed there: as tall as the
// view asks, following each change on a spring (0.35 s, damping 0.85), so
// that the list below slides rather than jumps. The view keeps the height
// it asks for while the room is smaller, and the room cuts it off.
class TopInset : public QWidget {
public:
    TopInset(QWidget* view, QWidget* parent)
        : QWidget(parent), m_view(view), m_height(new SpringValue(this, 0.35, 0.85, wanted())) {
        setObjectName(QStringLiteral("sidebarTopInset"));
        view->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFixedHeight(int(std::lround(m_height->value())));
        connect(m_height, &SpringValue::valueChanged, this,
                [this](double height) { setFixedHeight(std::max(0, int(std::lround(height)))); });
    }

    int wanted() const { return m_view->isHidden() ? 0 : m_view->sizeHint().height(); }

protected:
    bool event(QEvent* event) override {
        // The view's size hint changed (or it was shown or hidden).
        if (event->type() == QEvent::LayoutRequest) {
            m_height->setTarget(wanted());
            place();
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
    // Changes made while the sidebar was away reach it as it shows.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        m_height->jumpTo(wanted());
        place();
    }

private:
    void place() { m_view->setGeometry(0, 0, width(), std::max(height(), wanted())); }

    QWidget* m_view;
    SpringValue* m_height;
};

} // namespace

SidebarView::SidebarView(Workspace& workspace, Zoom& zoom, SidebarDesktop desktop, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_column(new QVBoxLayout(this)), m_foot(new QVBoxLayout),
      m_list(new SidebarList(workspace, zoom, std::move(desktop), this)), m_notice(new EmptyFolderNotice(m_list)) {
    setObjectName(QStringLiteral("sidebar"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(m_list, 1);
    m_foot->setContentsMargins(0, 0, 0, 0);
    m_foot->setSpacing(0);
    m_column->addLayout(m_foot);
    connect(&m_list->rows(), &SidebarRows::emptyNoticeChanged, this, &SidebarView::placeNotice);
    placeNotice();
}

bool SidebarView::showsEmptyNotice() const { return m_list->rows().showsEmptyNotice(); }

void SidebarView::setTop(QWidget* view) {
    m_column->insertWidget(0, new TopInset(view, this));
    view->show();
}

void SidebarView::addToFoot(QWidget* view) {
    view->setParent(this);
    m_foot->addWidget(view);
}

void SidebarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeNotice();
}

void SidebarView::placeNotice() {
    m_notice->setVisible(showsEmptyNotice());
    const QSize area = m_list->size();
    m_notice->move((area.width() - m_notice->width()) / 2, (area.height() - m_notice->height()) / 2);
}

} // namespace kestro
