#include "app/shell/SpaceBar.h"

#include "app/Workspace.h"
#include "app/shell/SpacePopover.h"
#include "kit/ChromeScheme.h"
#include "kit/WindowAppearance.h"
#include "platform/Appearance.h"
#include "platform/KeyNames.h"
#include "spaces/views/SpaceIconView.h"
#include "spaces/views/SpaceSettingsControls.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>

namespace kestro {

// One line of text that loses characters in its middle when it is too long.
class MiddleElidedLabel : public QWidget {
public:
    explicit MiddleElidedLabel(QWidget* parent) : QWidget(parent) {
        QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setPixelSize(13);
        f.setWeight(QFont::Medium);
        setFont(f);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString& text) {
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    const QString& text() const { return m_text; }
    void setColor(const QColor& color) {
        m_color = color;
        update();
    }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(m_color);
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(m_text, Qt::ElideMiddle, width()));
    }

private:
    QString m_text;
    QColor m_color;
};

SpaceBar::SpaceBar(Workspace& workspace, QWidget* parent) : QWidget(parent), m_workspace(workspace) {
    setObjectName(QStringLiteral("spaceBar"));
    setAccessibleName(QStringLiteral("Space"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 8, 10);
    row->setSpacing(10);
    m_icon = new SpaceIconView(SpaceIcon::mark(), QColor(), 22, QString(), this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_name = new MiddleElidedLabel(this);
    row->addWidget(m_name, 1, Qt::AlignVCenter);
    m_button = new SpaceSymbolButton(QStringLiteral("slider.horizontal.3"), QSize(34, 34), 16, 9, this);
    m_button->setObjectName(QStringLiteral("spaceSettingsButton"));
    m_button->setAccessibleName(QStringLiteral("Space settings"));
    m_button->setToolTip(KeyNames::visible(QStringLiteral("Edit Space (\u2325\u2318,)")));
    m_button->setHoverHighlights(true);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    connect(m_button, &QAbstractButton::clicked, this,
            [this] { m_workspace.setEditingSpace(!m_workspace.isEditingSpace()); });

    connect(&workspace.projectTree(), &ProjectTree::rootChanged, this, &SpaceBar::refresh);
    connect(&workspace, &Workspace::spaceChanged, this, &SpaceBar::refresh);
    connect(&workspace, &Workspace::editingSpaceChanged, this, &SpaceBar::followEditing);
    connect(&Appearance::shared(), &Appearance::changed, this, &SpaceBar::refresh);
    refresh();
}

SpaceBar::~SpaceBar() { delete m_popover; }

SpacePopover* SpaceBar::popover() const { return m_popover; }

QString SpaceBar::shownName() const { return m_name->text(); }

bool SpaceBar::buttonShowsFill() const { return m_button->showsFill(); }

bool SpaceBar::settingsSchemeIsDark() const {
    if (const auto window = windowColorScheme(this))
        return *window;
    return chromeScheme(this).value_or(WindowAppearance::isDark(this));
}

void SpaceBar::refresh() {
    const auto& root = m_workspace.root();
    if (!root) {
        hide();
        return;
    }
    // A bar not yet put in its sidebar would show as a window of its own
    // (the desktop would map it for a moment): it shows with the sidebar.
    if (parentWidget())
        show();
    const SpaceTheme& space = m_workspace.space();
    const QString name = space.displayName(root->url());
    m_icon->setIcon(space.icon, space.accent(), name);
    m_name->setText(name);
    const bool dark = chromeScheme(this).value_or(WindowAppearance::isDark(this));
    m_name->setColor(primaryInk(dark));
    m_button->setDark(dark);
    QColor fill = primaryInk(dark);
    fill.setAlphaF(0.1f);
    m_button->setFill(fill);
    followEditing();
    // Once the root layout has handed the window's new scheme down too.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_popover)
                m_popover->setDark(settingsSchemeIsDark());
        },
        Qt::QueuedConnection);
}

void SpaceBar::followEditing() {
    // Making the popover tells every view of its scheme, this bar too.
    if (m_following)
        return;
    const QScopedValueRollback<bool> following(m_following, true);
    const bool editing = m_workspace.isEditingSpace() && m_workspace.root().has_value();
    m_button->setSelected(editing);
    if (editing && !m_popover && isVisible()) {
        m_popover = new SpacePopover(m_workspace, m_workspace.root()->url(), settingsSchemeIsDark(), m_button, this);
        connect(m_popover, &SpacePopover::dismissRequested, this, [this] { m_workspace.setEditingSpace(false); });
        m_popover->popUp();
    } else if (!editing && m_popover) {
        // Dropped with what it shows; a store write still waiting has been
        // made as the settings closed.
        m_popover->hide();
        m_popover->deleteLater();
        m_popover = nullptr;
    }
}

void SpaceBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The settings may have been asked for while the bar was hidden.
    if (m_workspace.isEditingSpace())
        QMetaObject::invokeMethod(this, &SpaceBar::followEditing, Qt::QueuedConnection);
}

void SpaceBar::mousePressEvent(QMouseEvent* event) {
    // The bar takes its presses (the second one of a double click), so they
    // reach nothing behind it.
    event->accept();
}

void SpaceBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_workspace.root())
        m_workspace.setEditingSpace(true);
}

} // namespace kestro
