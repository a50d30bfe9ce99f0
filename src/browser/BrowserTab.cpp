/*
 * Turns what someone types into an address, shortens addresses for display and for saving, and
 * keeps the tab's observable fields in step with their signals. Typed text goes from submit
 * through resolve to load, which a derived class implements. In the other direction, showAddress
 * takes the page's address into the URL field and, while nobody is editing, into the address text.
 * The setters share one rule: a signal goes out only when the value really changes.
 */
#include "browser/BrowserTab.h"

#include "browser/WebParts.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace kestro {

namespace {
// The web-search endpoint: path "/search", one query item "q".
const char kSearchEndpoint[] = "https://www.google.com/search";
// More than the widest field shows; the cut is marked with an ellipsis.
constexpr qsizetype kLongestShownAddress = 2048;
// Far beyond any address a server takes; a fragment this long is a page's
// own state, which the page makes again.
constexpr qsizetype kLongestSavedAddress = 64 * 1024;
} // namespace

// BrowserTab is abstract, so the concrete tab has to come from the web engine's parts.
std::shared_ptr<BrowserTab> BrowserTab::make(const std::optional<QUrl>& url) { return WebParts::get().browserTab(url); }

BrowserTab::BrowserTab(QObject* parent) : QObject(parent) {}

BrowserTab::~BrowserTab() = default;

void BrowserTab::submit(const QString& text) {
    const auto url = resolve(text);
    if (!url)
        return;
    // Editing ends before the load starts, because showAddress leaves the field alone for as long
    // as it is on.
    setEditingAddress(false);
    load(*url);
}

void BrowserTab::openInDefaultBrowser() const {
    if (!m_url.isEmpty())
        QDesktopServices::openUrl(m_url);
}

void BrowserTab::requestAddressFocus() {
    // A counter and not a flag: a second request changes the value again, so views see it even if
    // nothing reset the first.
    ++m_addressFocusRequest;
    Q_EMIT addressFocusRequestChanged();
}

std::optional<QUrl> BrowserTab::resolve(const QString& text) {
    // Unicode properties let \w match letters beyond ASCII, so the host pattern below accepts
    // international names. It also asks for at least one dot, so a single word becomes a search.
    static const QRegularExpression ipv4(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}(:\\d+)?(/.*)?$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression host(QStringLiteral("^[\\w-]+(\\.[\\w-]+)+(:\\d+)?(/.*)?$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    auto parsed = [](const QString& s) -> std::optional<QUrl> {
        // Spaces, quotes and angle brackets are percent-encoded, as a
        // browser's address bar does.
        const QUrl url(s, QUrl::TolerantMode);
        // Text that gives no usable URL isn't refused: the caller goes on to the next reading, and
        // at the end to a search.
        if (url.isValid() && !url.scheme().isEmpty())
            return url;
        return std::nullopt;
    };
    if (t.contains(QStringLiteral("://"))) {
        if (auto url = parsed(t))
            return url;
    }
    if (t.startsWith(QStringLiteral("localhost")) || t.startsWith(QStringLiteral("127.0.0.1"))
        || t.startsWith(QStringLiteral("0.0.0.0")) || ipv4.match(t).hasMatch()) {
        if (auto url = parsed(QStringLiteral("http://") + t))
            return url;
    }
    // The pattern's path part accepts spaces, so they are ruled out separately: "example.com/a b"
    // is searched for, not opened.
    if (!t.contains(u' ') && host.match(t).hasMatch()) {
        if (auto url = parsed(QStringLiteral("https://") + t))
            return url;
    }
    return searchURL(t);
}

QUrl BrowserTab::searchURL(const QString& text) {
    QUrl search(QString::fromLatin1(kSearchEndpoint));
    // Encoded by hand so that the text stays one query value: "a&b+c" becomes "a%26b%2Bc", where a
    // bare & would start another item and a bare + would read as a space.
    search.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(text)), QUrl::StrictMode);
    return search;
}

QString BrowserTab::addressOf(const QUrl& url) { return url.toString(QUrl::FullyEncoded | QUrl::RemovePassword); }

QString BrowserTab::shownAddress(const QString& address) {
    if (address.size() <= kLongestShownAddress)
        return address;
    return address.left(kLongestShownAddress) + QStringLiteral("\u2026");
}

std::optional<QString> BrowserTab::savedAddress(const QUrl& url) {
    using Cut = QUrl::FormattingOptions;
    // Goes from the full address to the shortest and takes the first that fits, measured in its
    // encoded form, which can be much longer than the typed one.
    for (const Cut cut : {Cut(QUrl::None), Cut(QUrl::RemoveFragment), QUrl::RemoveFragment | QUrl::RemoveQuery}) {
        if (QString address = addressOf(url.adjusted(cut)); address.size() <= kLongestSavedAddress)
            return address;
    }
    return std::nullopt;
}

void BrowserTab::showAddress(const QUrl& url) {
    setUrl(url);
    if (!m_isEditingAddress)
        setAddressText(addressOf(url));
}

// The member is assigned before the signal goes out, so a slot that reads the field sees the new
// value. Returning early on an equal value also stops two bound properties from setting each other
// without end.
#define KESTRO_SETTER(name, member, type, signal) \
    void BrowserTab::name(type value) {           \
        if (member == value)                      \
            return;                               \
        member = value;                           \
        Q_EMIT signal();                          \
    }

KESTRO_SETTER(setTitle, m_title, const QString&, titleChanged)
KESTRO_SETTER(setUrl, m_url, const QUrl&, urlChanged)
KESTRO_SETTER(setCanGoBack, m_canGoBack, bool, canGoBackChanged)
KESTRO_SETTER(setCanGoForward, m_canGoForward, bool, canGoForwardChanged)
KESTRO_SETTER(setLoading, m_isLoading, bool, isLoadingChanged)
KESTRO_SETTER(setProgress, m_progress, double, progressChanged)
KESTRO_SETTER(setErrorMessage, m_errorMessage, const QString&, errorMessageChanged)
KESTRO_SETTER(setPageNotice, m_pageNotice, const QString&, pageNoticeChanged)
KESTRO_SETTER(setAddressText, m_addressText, const QString&, addressTextChanged)
KESTRO_SETTER(setEditingAddress, m_isEditingAddress, bool, isEditingAddressChanged)

#undef KESTRO_SETTER

} // namespace kestro
