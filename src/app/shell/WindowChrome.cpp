#include "app/shell/WindowChrome.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace kestro {

namespace {

enum class Kind { close, minimize, maximize };

class ChromeButton : public QAbstractButton {
public:
    ChromeButton(Kind kind, QWidget* parent) : QAbstractButton(parent), m_kind(kind) {
        static const char* const names[] = {"Close", "Minimize", "Maximize"};
        setObjectName(QStringLiteral("window%1Button").arg(QLatin1String(names[int(kind)])));
        setAccessibleName(QLatin1String(names[int(kind)]));
        setToolTip(QLatin1String(names[int(kind)]));
        setFixedSize(WindowChrome::kButtonSize, WindowChrome::kButtonSize);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        static const QColor colours[] = {QColor(0xFF, 0x5F, 0x57), QColor(0xFE, 0xBC, 0x2E), QColor(0x28, 0xC8, 0x40)};
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool active = window()->isActiveWindow() || underMouse();
        QColor fill = active ? colours[int(m_kind)] : QColor(128, 128, 128, 110);
        if (isDown())
            fill = fill.darker(125);
        p.setPen(QPen(fill.darker(115), 0.5));
        p.setBrush(fill);
        const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.drawEllipse(disc);
        if (!underMouse())
            return;
        // The symbols show while the pointer is over the button.
        p.setPen(QPen(QColor(0, 0, 0, 150), 1.2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = disc.center();
        const double r = 3;
        switch (m_kind) {
        case Kind::close:
            p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
            p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
            break;
        case Kind::minimize:
            p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
            break;
        case Kind::maximize:
            p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
            p.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
            break;
        }
    }

private:
    Kind m_kind;
};

// A thin strip along an edge or a corner that starts the window manager's
// own resize.
class Grip : public QWidget {
public:
    Grip(Qt::Edges edges, QWidget* parent) : QWidget(parent), m_edges(edges) {
        setObjectName(QStringLiteral("windowGrip"));
        const bool h = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool v = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (h && v) {
            const bool fdiag = (edges == (Qt::TopEdge | Qt::LeftEdge)) || (edges == (Qt::BottomEdge | Qt::RightEdge));
            setCursor(fdiag ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else {
            setCursor(h ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
    }
    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && window()->windowHandle())
            window()->windowHandle()->startSystemResize(m_edges);
    }

private:
    Qt::Edges m_edges;
};

} // namespace

WindowChrome::WindowChrome(QWidget* window) : QObject(window), m_window(window) {
    setObjectName(QStringLiteral("windowChrome"));
    const Qt::Edges edges[] = {Qt::LeftEdge, Qt::RightEdge, Qt::TopEdge, Qt::BottomEdge,
                               Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                               Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge};
    for (Qt::Edges e : edges)
        m_grips.append(new Grip(e, window));
    m_buttons[0] = new ChromeButton(Kind::close, window);
    m_buttons[1] = new ChromeButton(Kind::minimize, window);
    m_buttons[2] = new ChromeButton(Kind::maximize, window);
    connect(m_buttons[0], &QAbstractButton::clicked, window, &QWidget::close);
    connect(m_buttons[1], &QAbstractButton::clicked, window, &QWidget::showMinimized);
    connect(m_buttons[2], &QAbstractButton::clicked, window, [window] { toggleMaximized(window); });
    window->installEventFilter(this);
    position();
}

void WindowChrome::toggleMaximized(QWidget* window) {
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void WindowChrome::position() {
    const bool fullScreen = m_window->isFullScreen();
    int x = kFirstButtonX;
    for (QAbstractButton* b : m_buttons) {
        const int y = int(std::lround((kBandHeight - b->height()) * 0.5));
        if (b->pos() != QPoint(x, y))
            b->move(x, y);
        b->setVisible(!fullScreen);
        b->raise();
        x += b->width() + kButtonGap;
    }
    const int w = m_window->width();
    const int h = m_window->height();
    const bool resizable = !fullScreen && !m_window->isMaximized();
    for (QWidget* g : m_grips) {
        const Qt::Edges e = static_cast<Grip*>(g)->edges();
        const int gx = (e & Qt::RightEdge) ? w - kGrip : 0;
        const int gy = (e & Qt::BottomEdge) ? h - kGrip : 0;
        const bool corner = (e & (Qt::LeftEdge | Qt::RightEdge)) && (e & (Qt::TopEdge | Qt::BottomEdge));
        int gw = (e & (Qt::LeftEdge | Qt::RightEdge)) ? kGrip : w;
        int gh = (e & (Qt::TopEdge | Qt::BottomEdge)) ? kGrip : h;
        if (corner) {
            gw = kGrip * 2;
            gh = kGrip * 2;
        }
        const QRect r(corner && (e & Qt::RightEdge) ? w - gw : gx, corner && (e & Qt::BottomEdge) ? h - gh : gy, gw, gh);
        if (g->geometry() != r)
            g->setGeometry(r);
        g->setVisible(resizable);
        g->raise();
    }
}

bool WindowChrome::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::ActivationChange:
        case QEvent::LayoutRequest:
        case QEvent::ChildAdded:
            position();
            for (QAbstractButton* b : m_buttons)
                b->update();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestro
