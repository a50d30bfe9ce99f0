/*
 * Draws the strip above a page and the capsule-shaped address field in it, and turns clicks,
 * typing and focus changes into calls on the tab. What the user types goes to the tab as its
 * address text, and the tab's signal brings it back to the field, which compares before it writes.
 * The toolbar filters the line edit's events and passes a change of focus to the tab and then to
 * the field, which switches between the whole and the shortened address. The progress line and
 * focus ring are painted from spring values, whose targets are set by the load and the focus.
 */
#include "browser/views/BrowserToolbar.h"

#include "browser/BrowserTab.h"
#include "browser/views/TabWebView.h"
#include "kit/ContinuousCorners.h"
#include "kit/FontSize.h"
#include "kit/Shades.h"
#include "kit/SpringValue.h"
#include "kit/SymbolButton.h"
#include "platform/Appearance.h"
#include "platform/ColorMath.h"
#include "platform/Symbols.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWebEngineView>

namespace kestro {

// Asks the tab at the moment of the call, not the icon last shown, so a load that has just ended
// is reloaded rather than stopped. The error notice's Try Again uses it as well.
void stopOrReload(BrowserTab& tab) {
    tab.triggerAction(tab.isLoading() ? BrowserTab::Action::stop : BrowserTab::Action::reload);
}

namespace {

constexpr int kFieldHeight = 28;
constexpr int kFieldPadding = 10;
constexpr int kIconSize = 10;
constexpr int kProgressInset = 12;
// So that a load that has only just started shows at once.
constexpr double kMinimumProgress = 0.08;
constexpr double kFocusResponse = 0.2;
constexpr double kProgressResponse = 0.25;
constexpr double kRingOpacity = 0.7;
// Factor on the fill's own alpha at full focus; 1 would leave the capsule unchanged.
constexpr double kFocusedFill = 1.4;

} // namespace

AddressField::AddressField(BrowserTab& tab, QWidget* parent) : QWidget(parent), m_tab(tab) {
    setFixedHeight(kFieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    // The icon is painted, not a widget, so the left margin keeps its place: 10 + 10 + 6 = 26
    // pixels before the text.
    layout->setContentsMargins(kFieldPadding + kIconSize + 6, 0, kFieldPadding, 0);
    layout->setSpacing(6);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("addressEdit"));
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setPlaceholderText(QStringLiteral("Search or enter address"));
    m_edit->setAccessibleName(QStringLiteral("Address"));
    m_edit->setFont(FontSize::sized(m_edit->font(), 12.5));
    // The capsule behind is the field's background.
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(palette);
    m_edit->setAutoFillBackground(false);
    layout->addWidget(m_edit);

    // The field takes any address the engine does (a line edit's own limit
    // is 32767 characters).
    m_edit->setMaxLength(int(BrowserTab::kLongestAddress));
    showAddress();
    // textEdited comes from the user's edits and not from setText, so the shortened address that
    // showAddress puts in the field is never written back to the tab.
    connect(m_edit, &QLineEdit::textEdited, &m_tab, &BrowserTab::setAddressText);
    connect(&m_tab, &BrowserTab::addressTextChanged, this, &AddressField::showAddress);
    // The springs must exist before followLoad() runs below, since it reads one and sets the
    // targets of two.
    m_focus = new SpringValue(this, kFocusResponse);
    m_progress = new SpringValue(this, kProgressResponse, 1.0, kMinimumProgress);
    m_progressShown = new SpringValue(this, kFocusResponse);
    // The icon depends on the scheme of the tab's URL, so a new URL needs a repaint even when the
    // text stays the same.
    connect(&m_tab, &BrowserTab::urlChanged, this, qOverload<>(&QWidget::update));
    for (auto signal : {&BrowserTab::isLoadingChanged, &BrowserTab::progressChanged})
        connect(&m_tab, signal, this, &AddressField::followLoad);
    followLoad();
    connect(&Appearance::shared(), &Appearance::changed, this, &AddressField::updateInk);
}

QColor AddressField::capsuleFill(double focus) const {
    QColor fill = Shades::quaternary(this);
    fill.setAlphaF(std::min(1.0, fill.alphaF() * (1.0 + (kFocusedFill - 1.0) * focus)));
    return fill;
}

// Focus is fixed at 1 here, so ink chosen against this shade does not shift while the focus
// animates.
QColor AddressField::capsuleShade() const { return ColorMath::over(capsuleFill(1), Shades::textBackground(this)); }

// Starts from the edit's present palette to keep the transparent base set in the constructor. The
// shades are asked of this widget, so this runs again on show and when the appearance changes.
void AddressField::updateInk() {
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::PlaceholderText, ColorMath::reaching(Shades::secondary(this), capsuleShade(), 4.5));
    m_edit->setPalette(palette);
}

void AddressField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateInk();
}

// m_focused has to change before showAddress(), which picks the whole or the shortened address by
// it.
void AddressField::setFocused(bool focused) {
    m_focus->setTarget(focused ? 1 : 0);
    m_focused = focused;
    showAddress();
}

void AddressField::showAddress() {
    const QString& address = m_tab.addressText();
    if (m_focused) {
        // While the user types, the tab sends back the text the edit already holds. Setting it
        // again would move the cursor to the end and drop the undo history.
        if (m_edit->text() != address)
            m_edit->setText(address);
        return;
    }
    // The beginning of the address, where its site is.
    const QString shown = BrowserTab::shownAddress(address);
    if (m_edit->text() != shown)
        m_edit->setText(shown);
    // Done even when the text is unchanged, because editing may have left a long address scrolled
    // to its end.
    m_edit->setCursorPosition(0);
}

// When a load ends only the opacity gets a new target, so the line fades out without shrinking. A
// load that starts during the fade carries on from the width then shown.
void AddressField::followLoad() {
    const double share = progressShare(m_tab.progress());
    if (m_tab.isLoading()) {
        // A load that starts after the line faded out grows from the start.
        if (m_progressShown->value() == 0)
            m_progress->jumpTo(share);
        m_progress->setTarget(share);
        m_progressShown->setTarget(1);
    } else {
        m_progressShown->setTarget(0);
    }
    update();
}

// 0.02 gives 0.08, 0.5 stays 0.5, and anything above 1 gives 1, so the line cannot outgrow its
// track.
double AddressField::progressShare(double progress) { return std::clamp(progress, kMinimumProgress, 1.0); }

double AddressField::progressOpacity() const { return m_progressShown->value(); }

double AddressField::ringOpacity() const { return kRingOpacity * m_focus->value(); }

// Goes by the URL of the tab, not by the text being typed, so typing an https address shows no
// lock yet. Other schemes and an empty URL get the magnifying glass.
QString AddressField::symbol() const {
    return m_tab.url().scheme() == QLatin1String("https") ? QStringLiteral("lock.fill")
                                                           : QStringLiteral("magnifyingglass");
}

// In a field 324 wide and 28 high the track is 300 wide; at a value of 0.5 the line starts at x
// 12, y 26 and is 150 wide. The empty rectangle tells paintEvent to draw nothing.
QRectF AddressField::progressRect() const {
    if (m_progressShown->value() <= 0)
        return {};
    const double available = width() - 2.0 * kProgressInset;
    return QRectF(kProgressInset, height() - 2.0, available * m_progress->value(), 2.0);
}

void AddressField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(capsuleFill(m_focus->value()));
    ContinuousCorners::draw(p, capsule, radius);
    if (const double ring = ringOpacity(); ring > 0) {
        QColor color = Shades::tint(this);
        color.setAlphaF(ring);
        p.setPen(QPen(color, 1.5));
        p.setBrush(Qt::NoBrush);
        // Half the pen's width further in, so the stroke's outer edge meets the capsule's edge.
        // The radius shrinks by the same amount, from 13.5 to 12.75, to keep the curves parallel.
        ContinuousCorners::draw(p, capsule.adjusted(0.75, 0.75, -0.75, -0.75), radius - 0.75);
    }
    const QRectF icon(kFieldPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    Symbols::paint(p, icon, symbol(), Shades::thinMark(Shades::tertiary(this), capsuleShade()));
    const QRectF line = progressRect();
    if (!line.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Shades::tint(this));
        // The opacity applies to whatever the painter draws next, so the line has to come last.
        p.setOpacity(progressOpacity());
        ContinuousCorners::draw(p, line, 1);
    }
}

BrowserToolbar::BrowserToolbar(BrowserTab& tab, QWidget* parent) : QWidget(parent), m_tab(tab) {
    setObjectName(QStringLiteral("browserToolbar"));
    setFixedHeight(40);
    auto* layout = new QHBoxLayout(this);
    // The bottom pixel is left free for the separator that paintEvent draws.
    layout->setContentsMargins(8, 0, 8, 1);
    layout->setSpacing(4);
    const auto button = [this](const char* symbol, const char* help, auto action) {
        auto* b = new SymbolButton(QString::fromLatin1(symbol), QString::fromLatin1(help), QSize(28, 28), 12, this);
        connect(b, &QAbstractButton::clicked, this, action);
        return b;
    };
    // One entry back or forward, whatever made it: the engine's own Back
    // and Forward pass over entries that scripts made, the agent's among them.
    m_back = button("chevron.left", "Back", [this] { m_tab.goToHistoryEntry(-1); });
    m_forward = button("chevron.right", "Forward", [this] { m_tab.goToHistoryEntry(1); });
    m_reload = button("arrow.clockwise", "Reload", [this] { stopOrReload(m_tab); });
    m_field = new AddressField(tab, this);
    m_open = button("safari", "Open in Default Browser", [this] { m_tab.openInDefaultBrowser(); });
    for (QWidget* item : {static_cast<QWidget*>(m_back), static_cast<QWidget*>(m_forward),
                          static_cast<QWidget*>(m_reload), static_cast<QWidget*>(m_field),
                          static_cast<QWidget*>(m_open)})
        layout->addWidget(item, item == m_field ? 1 : 0, Qt::AlignVCenter);

    // Focus changes and Escape reach the line edit, not the toolbar, so they are caught on their
    // way there.
    addressEdit()->installEventFilter(this);
    connect(addressEdit(), &QLineEdit::returnPressed, this, &BrowserToolbar::submit);
    for (auto signal : {&BrowserTab::canGoBackChanged, &BrowserTab::canGoForwardChanged,
                        &BrowserTab::isLoadingChanged, &BrowserTab::urlChanged})
        connect(&m_tab, signal, this, &BrowserToolbar::refresh);
    connect(&m_tab, &BrowserTab::addressFocusRequestChanged, this, &BrowserToolbar::takeFocusRequest);
    refresh();
}

QLineEdit* BrowserToolbar::addressEdit() const { return m_field->edit(); }

void BrowserToolbar::refresh() {
    m_back->setEnabled(m_tab.canGoBack());
    m_forward->setEnabled(m_tab.canGoForward());
    const bool loading = m_tab.isLoading();
    m_reload->setSymbol(loading ? QStringLiteral("xmark") : QStringLiteral("arrow.clockwise"));
    m_reload->setHelp(loading ? QStringLiteral("Stop") : QStringLiteral("Reload"));
    const bool hasPage = !m_tab.url().isEmpty();
    m_reload->setEnabled(hasPage);
    m_open->setEnabled(hasPage);
}

// A focus request made before this toolbar was connected is picked up on the first show. The tab's
// count is not reset here, so without m_shownOnce a later show would take the focus again.
void BrowserToolbar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    takeFocusRequest();
}

// A count below 1 means that nobody has asked yet.
void BrowserToolbar::takeFocusRequest() {
    if (m_tab.addressFocusRequest() < 1)
        return;
    // On the next turn, once whatever asked has finished moving focus.
    QTimer::singleShot(0, this, [this] {
        if (QWidget* w = window(); w && !w->isActiveWindow())
            w->activateWindow();
        addressEdit()->setFocus(Qt::OtherFocusReason);
        // Must follow setFocus: gaining the focus can replace a shortened address with the whole
        // one, and setting text clears the selection.
        addressEdit()->selectAll();
    });
}

// The text is read before the focus goes, because losing it may put the shortened address in the
// edit. The direct call to setAddressFocused covers the case where clearFocus sends no event;
// after an event it does nothing.
void BrowserToolbar::submit() {
    m_tab.submit(addressEdit()->text());
    addressEdit()->clearFocus();
    setAddressFocused(false);
    QTimer::singleShot(0, this, [this] {
        // Looked up on the next turn, as the page may have no view, or one that is parked or in
        // another window. Then the focus is left where it is.
        QWebEngineView* view = QWebEngineView::forPage(m_tab.webView());
        if (view && view->window() == window() && !TabWebView::isParked(view))
            view->setFocus(Qt::OtherFocusReason);
    });
}

// Puts back the address of the present page without its password, or nothing on a blank tab. This
// comes before the focus is given up, so the tab no longer holds the abandoned text when editing
// ends.
void BrowserToolbar::cancelEditing() {
    m_tab.setAddressText(m_tab.url().isEmpty() ? QString() : m_tab.url().toString(QUrl::RemovePassword));
    addressEdit()->setText(m_tab.addressText());
    addressEdit()->clearFocus();
    setAddressFocused(false);
}

// Both the focus events and submit or cancel lead here, so a repeated value is dropped and the tab
// and field hear of a change once.
void BrowserToolbar::setAddressFocused(bool focused) {
    if (focused == m_addressFocused)
        return;
    m_addressFocused = focused;
    m_tab.setEditingAddress(focused);
    m_field->setFocused(focused);
}

bool BrowserToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == addressEdit()) {
        switch (event->type()) {
        case QEvent::FocusIn:
            setAddressFocused(true);
            break;
        case QEvent::FocusOut:
            setAddressFocused(false);
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                // Returning true keeps Escape from the line edit. The focus events above are only
                // observed and go on to it, since it needs them itself.
                cancelEditing();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BrowserToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Shades::textBackground(this));
    p.fillRect(QRect(0, height() - 1, width(), 1), Shades::separator(this));
}

} // namespace kestro
