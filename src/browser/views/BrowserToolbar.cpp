#include "browser/views/BrowserToolbar.h"

#include "browser/BrowserTab.h"
#include "browser/views/TabWebView.h"
#include "kit/FontSize.h"
#include "kit/Shades.h"
#include "kit/SymbolButton.h"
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

void stopOrReload(BrowserTab& tab) {
    tab.triggerAction(tab.isLoading() ? QWebEnginePage::Stop : QWebEnginePage::Reload);
}

namespace {

constexpr int kFieldHeight = 28;
constexpr int kFieldPadding = 10;
constexpr int kIconSize = 10;
constexpr int kProgressInset = 12;
// So that a load that has only just started shows at once.
constexpr double kMinimumProgress = 0.08;

} // namespace

AddressField::AddressField(BrowserTab& tab, QWidget* parent) : QWidget(parent), m_tab(tab) {
    setFixedHeight(kFieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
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

    m_edit->setText(m_tab.addressText());
    connect(m_edit, &QLineEdit::textEdited, &m_tab, &BrowserTab::setAddressText);
    connect(&m_tab, &BrowserTab::addressTextChanged, this, [this] {
        if (m_edit->text() != m_tab.addressText())
            m_edit->setText(m_tab.addressText());
    });
    for (auto signal : {&BrowserTab::urlChanged, &BrowserTab::isLoadingChanged, &BrowserTab::progressChanged})
        connect(&m_tab, signal, this, qOverload<>(&QWidget::update));
}

QString AddressField::symbol() const {
    return m_tab.url().scheme() == QLatin1String("https") ? QStringLiteral("lock.fill")
                                                           : QStringLiteral("magnifyingglass");
}

QRectF AddressField::progressRect() const {
    if (!m_tab.isLoading())
        return {};
    const double available = width() - 2.0 * kProgressInset;
    const double fraction = std::clamp(std::max(m_tab.progress(), kMinimumProgress), 0.0, 1.0);
    return QRectF(kProgressInset, height() - 2.0, available * fraction, 2.0);
}

void AddressField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_edit->hasFocus();
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    QColor fill = Shades::quaternary(this);
    if (focused)
        fill.setAlphaF(std::min(1.0, fill.alphaF() * 1.4));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(capsule, radius, radius);
    if (focused) {
        QColor ring = Shades::tint(this);
        ring.setAlphaF(0.7);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(capsule.adjusted(0.75, 0.75, -0.75, -0.75), radius - 0.75, radius - 0.75);
    }
    const QRectF icon(kFieldPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    Symbols::paint(p, icon, symbol(), Shades::tertiary(this));
    const QRectF line = progressRect();
    if (!line.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Shades::tint(this));
        p.drawRoundedRect(line, 1, 1);
    }
}

BrowserToolbar::BrowserToolbar(BrowserTab& tab, QWidget* parent) : QWidget(parent), m_tab(tab) {
    setObjectName(QStringLiteral("browserToolbar"));
    setFixedHeight(40);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 1);
    layout->setSpacing(4);
    const auto button = [this](const char* symbol, const char* help, auto action) {
        auto* b = new SymbolButton(QString::fromLatin1(symbol), QString::fromLatin1(help), QSize(28, 28), 12, this);
        connect(b, &QAbstractButton::clicked, this, action);
        return b;
    };
    m_back = button("chevron.left", "Back", [this] { m_tab.triggerAction(QWebEnginePage::Back); });
    m_forward = button("chevron.right", "Forward", [this] { m_tab.triggerAction(QWebEnginePage::Forward); });
    m_reload = button("arrow.clockwise", "Reload", [this] { stopOrReload(m_tab); });
    m_field = new AddressField(tab, this);
    m_open = button("safari", "Open in Default Browser", [this] { m_tab.openInDefaultBrowser(); });
    for (QWidget* item : {static_cast<QWidget*>(m_back), static_cast<QWidget*>(m_forward),
                          static_cast<QWidget*>(m_reload), static_cast<QWidget*>(m_field),
                          static_cast<QWidget*>(m_open)})
        layout->addWidget(item, item == m_field ? 1 : 0, Qt::AlignVCenter);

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

void BrowserToolbar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    takeFocusRequest();
}

void BrowserToolbar::takeFocusRequest() {
    if (m_tab.addressFocusRequest() < 1)
        return;
    // On the next turn, once whatever asked has finished moving focus.
    QTimer::singleShot(0, this, [this] {
        if (QWidget* w = window(); w && !w->isActiveWindow())
            w->activateWindow();
        addressEdit()->setFocus(Qt::OtherFocusReason);
        addressEdit()->selectAll();
    });
}

void BrowserToolbar::submit() {
    m_tab.submit(addressEdit()->text());
    addressEdit()->clearFocus();
    setAddressFocused(false);
    QTimer::singleShot(0, this, [this] {
        QWebEngineView* view = QWebEngineView::forPage(m_tab.webView());
        if (view && view->window() == window() && !TabWebView::isParked(view))
            view->setFocus(Qt::OtherFocusReason);
    });
}

void BrowserToolbar::cancelEditing() {
    m_tab.setAddressText(m_tab.url().isEmpty() ? QString() : m_tab.url().toString());
    addressEdit()->setText(m_tab.addressText());
    addressEdit()->clearFocus();
    setAddressFocused(false);
}

void BrowserToolbar::setAddressFocused(bool focused) {
    if (focused == m_addressFocused)
        return;
    m_addressFocused = focused;
    m_tab.setEditingAddress(focused);
    m_field->update();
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
