/*
 * Paints the page of a blank tab and lists the ports of local servers found for the project
 * folder, each listed row opening its address in the tab. Showing the page starts a scan, whose
 * result goes to setServers to rebuild the rows if the ports changed. The end of a scan arms a
 * single-shot timer while the page is visible, which leads to the next scan. Hiding stops the
 * timer; a scan already under way still delivers its result but starts no other.
 */
#include "browser/views/StartPage.h"

#include "browser/BrowserTab.h"
#include "kit/ContinuousCorners.h"
#include "kit/FontSize.h"
#include "kit/Shades.h"
#include "platform/Background.h"
#include "platform/ColorMath.h"
#include "platform/Symbols.h"
#include "projects/PresenceScanner.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kestro {

namespace {

constexpr QSize kRowSize(320, 32);
constexpr double kDot = 6;

// Used for both the row's label and the address submitted, so they agree: 3000 gives
// "localhost:3000".
QString addressOf(qint64 port) { return QStringLiteral("localhost:%1").arg(port); }

// The symbol is drawn in a 34-pixel square with 3 pixels free on each side.
class Globe : public QWidget {
public:
    explicit Globe(QWidget* parent) : QWidget(parent) {
        setFixedSize(40, 40);
        setAccessibleName(QStringLiteral("globe"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(p, QRectF(3, 3, 34, 34), QStringLiteral("globe"), Shades::tint(this));
    }
};

} // namespace

ServerRow::ServerRow(qint64 port, QWidget* parent) : QAbstractButton(parent), m_port(port) {
    setFixedSize(kRowSize);
    setCursor(Qt::PointingHandCursor);
    // The Tab key reaches a row, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setText(addressOf(port));
    setAccessibleName(text());
    QFont f = FontSize::sized(font(), 12.5);
    f.setWeight(QFont::Medium);
    setFont(f);
}

void ServerRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Shades::quaternary(this);
    // At rest the fill has 60 % of its shade's alpha; pressing brings it to the full value.
    fill.setAlphaF(fill.alphaF() * (isDown() ? 1.0 : 0.6));
    p.setPen(hasFocus() ? QPen(Shades::tint(this), 1.5) : Qt::NoPen);
    p.setBrush(fill);
    // The inset is half the 1.5 pen, so the focus outline is not cut off at the widget's edge.
    ContinuousCorners::draw(p, QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x34, 0xc7, 0x59));
    p.drawEllipse(QRectF(12, (height() - kDot) / 2, kDot, kDot));
    p.setPen(Shades::primary(this));
    // The text starts at 12 + 6 + 8 = 26, right of the dot, and keeps 12 pixels free at the right:
    // 282 of the 320 are left for it.
    p.drawText(QRectF(12 + kDot + 8, 0, width() - 12 - kDot - 8 - 12, height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
}

StartPage::StartPage(BrowserTab& tab, std::function<QString()> projectFolder, QWidget* parent)
    : QWidget(parent), m_tab(tab), m_projectFolder(std::move(projectFolder)) {
    setObjectName(QStringLiteral("startPage"));
    setAccessibleName(QStringLiteral("New Tab"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(new Globe(this), 0, Qt::AlignHCenter);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("New Tab"), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = FontSize::sized(title->font(), 17);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    heading->addWidget(title, 0, Qt::AlignHCenter);
    m_subtitle = new QLabel(this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setObjectName(QStringLiteral("startPageSubtitle"));
    heading->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    layout->addLayout(heading);

    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 4, 0, 0);
    m_listLayout->setSpacing(8);
    layout->addWidget(m_list, 0, Qt::AlignHCenter);
    // Hidden until setServers has a port to list, so an empty list takes no space between the
    // stretches.
    m_list->hide();
    layout->addStretch(1);

    m_next = new QTimer(this);
    // Single-shot, so the pause is counted from the end of a scan and a slow scan cannot overlap
    // the next.
    m_next->setSingleShot(true);
    m_next->setInterval(kIntervalMs);
    connect(m_next, &QTimer::timeout, this, &StartPage::scan);
    m_subtitle->setText(subtitle());
}

QString StartPage::subtitle() const {
    return m_servers.isEmpty() ? QStringLiteral("Type an address or a search above.")
                               : QStringLiteral("Type an address, or open a server that\u2019s running:");
}

// The rows are read from the list's children, so no second list has to be kept in step with them.
QList<ServerRow*> StartPage::rows() const { return m_list->findChildren<ServerRow*>(Qt::FindDirectChildrenOnly); }

// Sorting first makes the order of a scan's result irrelevant: 5173, 3000 after 3000, 5173 is no
// change. The rows then stay, and with them the keyboard focus or a press in progress.
void StartPage::setServers(const QList<qint64>& ports) {
    QList<qint64> sorted = ports;
    std::sort(sorted.begin(), sorted.end());
    if (sorted == m_servers)
        return;
    m_servers = sorted;
    qDeleteAll(rows());
    // The lowest ports get the rows when there are more than kMaxRows. m_servers keeps them all,
    // so a change among the unlisted ones still counts as a change.
    for (const qint64 port : m_servers.mid(0, kMaxRows)) {
        auto* row = new ServerRow(port, m_list);
        connect(row, &QAbstractButton::clicked, this, [this, port] {
            m_tab.submit(addressOf(port));
            // Typing goes to the page it opened, as after Return in the
            // address field.
            m_tab.focusIntent().request();
        });
        m_listLayout->addWidget(row);
    }
    m_list->setVisible(!m_servers.isEmpty());
    m_subtitle->setText(subtitle());
    Q_EMIT serversChanged();
}

void StartPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window's scheme is known once shown.
    QPalette palette = m_subtitle->palette();
    palette.setColor(QPalette::WindowText, ColorMath::reaching(Shades::secondary(this), Shades::textBackground(this), 4.5));
    m_subtitle->setPalette(palette);
    // A scan under way arms the timer when it ends, and an active timer leads to a scan, so
    // starting another here would double the cycle.
    if (!m_scanning && !m_next->isActive())
        scan();
}

void StartPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_next->stop();
}

// The folder is asked for anew each time, so a change of project shows at the next scan. Without a
// folder the list is emptied, but the timer goes on while the page is visible, to notice one
// opened later.
void StartPage::scan() {
    const QString folder = m_projectFolder ? m_projectFolder() : QString();
    if (folder.isEmpty()) {
        setServers({});
        Q_EMIT scanned();
        if (isVisible())
            m_next->start();
        return;
    }
    // One scan at a time; the next starts a while after this one ends.
    m_scanning = true;
    // The work holds its own copy of the folder and touches no member; the page's state changes
    // only in the function that takes the result.
    Background::run(
        this, [folder] { return PresenceScanner::scan({folder}).value(folder).ports; },
        [this](const QList<qint64>& ports) {
            // Cleared before the signals go out, so that whoever reacts to them finds no scan
            // marked as running.
            m_scanning = false;
            setServers(ports);
            Q_EMIT scanned();
            if (isVisible())
                m_next->start();
        });
}

// Fills the whole widget, because the web view stays in place beneath it in the same layout cell.
void StartPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Shades::textBackground(this));
}

} // namespace kestro
