#include "app/shell/EditorTab.h"

#include "app/OpenTabs.h"
#include "app/ProjectTree.h"
#include "app/SidebarRows.h"
#include "browser/BrowserTab.h"
#include "files/EditorDocument.h"
#include "files/FileKind.h"
#include "kit/FontSize.h"
#include "kit/PlainToolTip.h"
#include "kit/Shades.h"
#include "kit/SpringValue.h"
#include "platform/ColorMath.h"
#include "platform/Reveal.h"
#include "platform/Symbols.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace kestro {

namespace {

constexpr int kHeight = 28;
constexpr int kLeading = 10;
constexpr int kTrailing = 6;
constexpr int kSpacing = 6;
constexpr int kIconBox = 14;
constexpr int kControl = 16;
// The hover highlight eases in and out on this spring.
constexpr double kHoverResponse = 0.15;

// The close button: a bold cross in a 16-pixel box.
class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(kControl, kControl);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Shades::quaternary(this));
            p.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        // Thin strokes lose contrast to their smoothed edges: the cross
        // takes the ink of text, so that its edges still read as a mark.
        const QColor ink = ColorMath::reaching(Shades::secondary(this), Shades::textBackground(this), 4.5);
        Symbols::paint(p, QRectF(4, 4, 8, 8), QStringLiteral("xmark"), ink);
    }
};

// One button for screen readers, selected while the tab is active or split.
class TabAccessible : public QAccessibleWidget {
public:
    explicit TabAccessible(EditorTab* tab) : QAccessibleWidget(tab, QAccessible::Button, tab->title()) {}
    EditorTab* tab() const { return static_cast<EditorTab*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return tab()->title();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = tab()->isActive() || tab()->isSplit();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction())
            tab()->activateTab();
    }
};

QAccessibleInterface* tabAccessible(const QString&, QObject* object) {
    if (auto* tab = qobject_cast<EditorTab*>(object))
        return new TabAccessible(tab);
    return nullptr;
}

} // namespace

EditorTab::Trailing EditorTab::trailing(bool active, bool split, bool hovered, bool unsaved) {
    if (active || split || hovered)
        return Trailing::close;
    if (unsaved)
        return Trailing::unsavedDot;
    return Trailing::none;
}

EditorTab::EditorTab(OpenTabs& tabs, const ProjectTree& tree, const WorkspaceTab& tab, QWidget* parent)
    : QWidget(parent), m_tabs(tabs), m_tree(tree), m_tab(tab), m_hoverLevel(new SpringValue(this, kHoverResponse)),
      m_spin(new QTimer(this)) {
    static const bool installed = [] {
        QAccessible::installFactory(tabAccessible);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("editorTab"));
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
    // As wide as its title needs: the strip scrolls rather than squeezing tabs.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_close = new CloseButton(this);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        const WorkspaceTab tab = m_tab;
        m_tabs.close(tab);
    });
    m_spin->setInterval(80);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 30) % 360;
        update();
    });
    connect(&tabs, &OpenTabs::activeTabIDChanged, this, &EditorTab::refresh);
    connect(&tabs, &OpenTabs::splitTabIDChanged, this, &EditorTab::refresh);
    if (EditorDocument* document = tab.document()) {
        for (auto signal : {&EditorDocument::urlChanged, &EditorDocument::textChanged, &EditorDocument::savedTextChanged})
            connect(document, signal, this, &EditorTab::refresh);
    } else if (BrowserTab* browser = tab.browser()) {
        for (auto signal : {&BrowserTab::titleChanged, &BrowserTab::urlChanged, &BrowserTab::isLoadingChanged})
            connect(browser, signal, this, &EditorTab::refresh);
    }
    refresh();
}

QString EditorTab::title() const {
    if (m_tab.isDocument())
        return SidebarRows::tabTitle(m_tab);
    return m_tab.browser()->title();
}

QString EditorTab::helpText() const {
    if (m_tab.isDocument())
        return m_tree.relativePath(m_tab.document()->url());
    const QUrl url = m_tab.browser()->url();
    return url.isEmpty() ? QStringLiteral("New Tab") : BrowserTab::shownAddress(BrowserTab::addressOf(url));
}

QString EditorTab::symbol() const {
    if (m_tab.isDocument())
        return FileKind::of(m_tab.document()->url(), false).symbol();
    return QStringLiteral("globe");
}

double EditorTab::hoverLevel() const { return m_hoverLevel->value(); }

bool EditorTab::isActive() const { return m_tabs.activeTabID() == m_tab.id(); }
bool EditorTab::isSplit() const { return m_tabs.splitTabID() == m_tab.id(); }
bool EditorTab::hasUnsavedChanges() const { return m_tab.isDocument() && m_tab.document()->hasUnsavedChanges(); }
bool EditorTab::showsSpinner() const { return m_tab.isBrowser() && m_tab.browser()->isLoading(); }

EditorTab::Trailing EditorTab::trailing() const {
    return trailing(isActive(), isSplit(), m_hovering, hasUnsavedChanges());
}

QFont EditorTab::titleFont() const {
    QFont f = FontSize::sized(font(), 12);
    f.setWeight(isActive() || isSplit() ? QFont::Medium : QFont::Normal);
    return f;
}

int EditorTab::titleWidth(const QFont& font, const QString& title) const {
    // Asked by every layout pass of the tab row and by each paint: the
    // title is measured again only when it or its font changes.
    const QString fontKey = font.key();
    if (title != m_measured.title || fontKey != m_measured.fontKey)
        m_measured = {title, fontKey, QFontMetrics(font).size(Qt::TextSingleLine, title).width()};
    return std::min(m_measured.width + 2, kMaxTitleWidth);
}

QSize EditorTab::sizeHint() const {
    const int titleWidth = this->titleWidth(titleFont(), title());
    int width = kLeading + kIconBox + kSpacing + titleWidth + kSpacing + kControl + kTrailing;
    if (isSplit())
        width += 9 + kSpacing;
    return {width, kHeight};
}

void EditorTab::refresh() {
    const QString name = title();
    setPlainToolTip(this, helpText());
    setAccessibleName(name);
    m_close->setAccessibleName(QStringLiteral("Close ") + name);
    m_close->setVisible(trailing() == Trailing::close);
    if (showsSpinner())
        m_spin->start();
    else
        m_spin->stop();
    updateGeometry();
    update();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void EditorTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_close->move(width() - kTrailing - kControl, (height() - kControl) / 2);
}

QColor EditorTab::kindInk(QColor tint, bool marked, const QColor& behind) {
    tint.setAlphaF(marked ? 1.0 : 0.75);
    // A thin glyph's smoothed edges take from its ink: as strong as text's.
    return ColorMath::reaching(tint, behind, 4.5);
}

void EditorTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = isActive();
    const bool split = isSplit();
    const bool marked = active || split;

    QColor fill;
    if (active || split) {
        fill = Shades::quaternary(this);
        if (!active)
            fill.setAlphaF(fill.alphaF() * 0.6);
    } else if (m_hoverLevel->value() > 0) {
        fill = Shades::quinary(this);
        fill.setAlphaF(fill.alphaF() * m_hoverLevel->value());
    }
    if (fill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

    int x = kLeading;
    const QRectF iconBox(x, (height() - 11) / 2.0, kIconBox, 11);
    if (showsSpinner()) {
        QPen pen(Shades::secondary(this), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF ring(x + 1.5, (height() - 11) / 2.0, 11, 11);
        p.drawArc(ring, -m_spinAngle * 16, 270 * 16);
    } else {
        QColor color;
        const auto tint = m_tab.isDocument() ? FileKind::of(m_tab.document()->url(), false).tint() : std::nullopt;
        if (tint) {
            const QColor card = Shades::textBackground(this);
            color = kindInk(*tint, marked, fill.isValid() ? ColorMath::over(fill, card) : card);
        } else {
            color = marked ? Shades::tint(this) : Shades::secondary(this);
        }
        Symbols::paint(p, iconBox, symbol(), color);
    }
    x += kIconBox + kSpacing;

    const QFont font = titleFont();
    p.setFont(font);
    p.setPen(marked ? Shades::primary(this) : Shades::secondary(this));
    const QString title = this->title();
    const int titleWidth = this->titleWidth(font, title);
    // A file name may hold a line break: the title stays one line.
    p.drawText(QRect(x, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               QFontMetrics(font).elidedText(title, Qt::ElideRight, titleWidth));
    x += titleWidth + kSpacing;

    if (split) {
        Symbols::paint(p, QRectF(x, (height() - 9) / 2.0, 9, 9), QStringLiteral("rectangle.righthalf.filled"),
                       Shades::tertiary(this));
    }
    if (trailing() == Trailing::unsavedDot) {
        const QPointF centre(width() - kTrailing - kControl / 2.0, height() / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(Shades::secondary(this));
        p.drawEllipse(centre, 3, 3);
    }
}

void EditorTab::enterEvent(QEnterEvent* event) {
    m_hovering = true;
    m_hoverLevel->setTarget(1);
    refresh();
    QWidget::enterEvent(event);
}

void EditorTab::leaveEvent(QEvent* event) {
    m_hovering = false;
    m_hoverLevel->setTarget(0);
    refresh();
    QWidget::leaveEvent(event);
}

void EditorTab::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    activateTab();
}

void EditorTab::activateTab() {
    const WorkspaceTab tab = m_tab;
    OpenTabs& tabs = m_tabs;
    tabs.activate(tab);
    tabs.focus(tab);
}

QMenu* EditorTab::makeMenu() {
    auto* menu = new QMenu(this);
    const WorkspaceTab tab = m_tab;
    OpenTabs* tabs = &m_tabs;
    menu->addAction(QStringLiteral("Close"), menu, [tabs, tab] { tabs->close(tab); });
    menu->addAction(QStringLiteral("Close Others"), menu, [tabs, tab] { tabs->closeOthers(tab); });
    menu->addSeparator();
    if (tabs->splitTabID() && (isActive() || isSplit()))
        menu->addAction(QStringLiteral("Close Split View"), menu, [tabs] { tabs->toggleSplit(); });
    else
        menu->addAction(QStringLiteral("Open in Split View"), menu, [tabs, tab] { tabs->openInSplit(tab); });
    if (BrowserTab* browser = tab.browser(); browser && !browser->url().isEmpty()) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Open in Default Browser"), menu, [browser = tab.sharedBrowser()] {
            browser->openInDefaultBrowser();
        });
    }
    if (EditorDocument* document = tab.document()) {
        const QString path = document->url();
        menu->addSeparator();
        menu->addAction(QStringLiteral("Reveal in File Manager"), menu, [path] { Reveal::inFileManager(path); });
        menu->addAction(QStringLiteral("Copy Path"), menu, [path] {
            // Only the path: any other format on the clipboard goes.
            auto* data = new QMimeData;
            data->setText(path);
            QGuiApplication::clipboard()->setMimeData(data);
        });
    }
    return menu;
}

void EditorTab::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace kestro
