/*
 * Builds a single centred column once, in the constructor, and afterwards changes only the recent
 * folders block and the label colours. Clicking the button, or pressing Return or Enter, ends in
 * the same clicked signal and so in the caller's presentOpenPanel. Folder choices go straight from
 * the list to openFolder.
 */
#include "projects/views/WelcomeView.h"

#include "kit/FontSize.h"
#include "kit/GlassButton.h"
#include "kit/KestroMark.h"
#include "kit/Shades.h"
#include "kit/Theme.h"
#include "kit/WindowAppearance.h"
#include "projects/views/RecentFolders.h"

#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace kestro {

namespace {

QLabel* welcomeLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text keeps QLabel from guessing whether a string is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

} // namespace

WelcomeView::WelcomeView(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("welcomeView"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(0);
    column->addSpacing(40);
    // This stretch and the equal one below the recent folders share the spare height, so the
    // content stays in the middle and the hint is pushed to the bottom.
    column->addStretch(1);

    auto* mark = new KestroMark(Theme::mark(), this);
    mark->setFixedSize(64, 64);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* title = welcomeLabel(QStringLiteral("Kestro"), FontSize::weighted(26, QFont::DemiBold), this);
    column->addWidget(title);
    column->addSpacing(4);
    auto* line = welcomeLabel(QStringLiteral("Open a folder to start writing."), FontSize::weighted(20, QFont::Normal),
                              this);
    column->addWidget(line);
    column->addSpacing(16 + 8);
    auto* open = new GlassButton(QStringLiteral("Open Folder\u2026"), this);
    open->setProminent(Theme::mark());
    open->setFont(FontSize::weighted(15, QFont::Medium));
    open->setMinimumHeight(36);
    open->setMinimumWidth(open->sizeHint().width() + 16);
    connect(open, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so an action the caller left out makes the button
        // do nothing.
        if (m_actions.presentOpenPanel)
            m_actions.presentOpenPanel();
    });
    m_open = open;
    column->addWidget(open, 0, Qt::AlignHCenter);

    // The list sits in a wrapper that carries the 40 gap above it. Hiding the wrapper removes the
    // gap along with the list, which a spacing in the main column would not do.
    m_recentBlock = new QWidget(this);
    auto* recent = new QVBoxLayout(m_recentBlock);
    recent->setContentsMargins(0, 40, 0, 0);
    m_recent = new RecentFolders(m_actions.openFolder, m_recentBlock);
    recent->addWidget(m_recent, 0, Qt::AlignHCenter);
    m_recent->setMinimumWidth(320);
    column->addWidget(m_recentBlock);
    m_recentBlock->hide();

    column->addStretch(1);
    column->addSpacing(40);
    auto* hint = welcomeLabel(QStringLiteral("You can also drop a folder anywhere on this window."),
                              FontSize::weighted(12, QFont::Normal), this);
    column->addWidget(hint);

    // The labels are captured by pointer and are children of this view. Each palette is copied and
    // only its text colour replaced, which keeps the other roles as they were.
    WindowAppearance::follow(this, [title, line, hint](bool dark) {
        QColor secondary = Shades::primary(dark);
        secondary.setAlphaF(0.62f);
        for (auto [label, color] : {std::pair{title, Shades::primary(dark)}, std::pair{line, secondary},
                                    std::pair{hint, secondary}}) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, color);
            label->setPalette(palette);
        }
    });
    // Return anywhere in the view presses "Open Folder…".
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, open, &QPushButton::click);
    }
}

void WelcomeView::setRecentFolders(const QStringList& folders) {
    m_recent->setFolders(folders);
    m_recentBlock->setVisible(!folders.isEmpty());
}

void WelcomeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}

} // namespace kestro
