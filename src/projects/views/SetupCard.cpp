/*
 * Draws a panel with a title, a text and two buttons, and words it by the library's root status.
 * Changes of wording go through setState(), which tells the Missing status from all others. The
 * buttons re-emit their clicks as the card's signals, so creating or choosing a folder is left to
 * whoever connects to them.
 */
#include "projects/views/SetupCard.h"

#include "kit/GlassButton.h"
#include "kit/PlainLabel.h"
#include "kit/Theme.h"
#include "projects/views/HomeStyle.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kestro {

namespace {

QLabel* setupLabel(const QFont& font, const QColor& color, QWidget* parent) {
    QLabel* label = plainLabel(QString(), font, color, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

SetupCard::SetupCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("setupCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    m_title = setupLabel(HomeStyle::font(17, QFont::DemiBold), HomeStyle::primaryText(), this);
    m_text = setupLabel(HomeStyle::font(13), HomeStyle::secondaryText(), this);
    column->addWidget(m_title);
    column->addWidget(m_text);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 4, 0, 0);
    // The button names the last component of the default root, so a root ending in
    // "Documents/Work" reads Create “Work” in Documents. The words "in Documents" are fixed and do
    // not follow the path.
    const QString defaultName = QFileInfo(ProjectsLibrary::defaultRoot()).fileName();
    m_create = new GlassButton(QStringLiteral("Create \u201C") + defaultName + QStringLiteral("\u201D in Documents"), this);
    m_create->setProminent(Theme::mark());
    m_choose = new GlassButton(QStringLiteral("Choose a Folder\u2026"), this);
    buttons->addWidget(m_create);
    buttons->addWidget(m_choose);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(m_create, &QPushButton::clicked, this, &SetupCard::createDefaultRoot);
    connect(m_choose, &QPushButton::clicked, this, &SetupCard::chooseRoot);
    // Needs the labels and the create button to exist already, since it sets all three. It also
    // gives the card its wording before the first outside call.
    setState(ProjectsLibrary::RootStatus::NeedsSetup, {});
}

QString SetupCard::titleFor(ProjectsLibrary::RootStatus status, const QString& rootName) {
    // The root's name counts only here, so other states can pass an empty one, as the constructor
    // does.
    if (status == ProjectsLibrary::RootStatus::Missing)
        return QStringLiteral("Kestro can\u2019t find \u201C") + rootName + QStringLiteral("\u201D right now");
    return QStringLiteral("Where do your projects live?");
}

void SetupCard::setState(ProjectsLibrary::RootStatus status, const QString& rootName) {
    const bool missing = status == ProjectsLibrary::RootStatus::Missing;
    m_title->setText(titleFor(status, rootName));
    m_text->setText(missing ? QStringLiteral("If it\u2019s on a drive that isn\u2019t connected, plug it in and it\u2019ll be "
                                             "back. You can also choose another folder.")
                            : QStringLiteral("Kestro lists every folder inside one projects folder. Make a fresh one "
                                             "in Documents, or pick a folder you already use."));
    // Making the default folder is offered only when the root is not Missing; the choose button
    // stays in both cases.
    m_create->setVisible(!missing);
    setAccessibleName(m_title->text());
}

QString SetupCard::title() const { return m_title->text(); }
QString SetupCard::text() const { return m_text->text(); }

void SetupCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    HomeStyle::panel(p, rect(), 14, HomeStyle::white(0.035), HomeStyle::white(0.08));
}

} // namespace kestro
