#include "kit/WindowAppearance.h"

#include "platform/Appearance.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace kestro::WindowAppearance {

namespace {

const char kWindowProperty[] = "kestroAppearanceDark";
// Set on a window whose palette was given here, so that it may be renewed.
const char kGivenPalette[] = "kestroAppearancePalette";

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// Gives windows the palette of their appearance: the windows set through
// setWindowAppearance, again when the desktop's appearance changes while they
// follow it, and every window opened from one of them (menus, popups,
// dialogs) each time it shows.
class Palettes : public QObject {
public:
    static Palettes& shared() {
        static Palettes* instance = new Palettes;
        return *instance;
    }

    void give(QWidget* window) {
        window->setPalette(palette(isDark(window)));
        window->setProperty(kGivenPalette, true);
        for (const QPointer<QWidget>& known : m_windows)
            if (known == window)
                return;
        m_windows.emplace_back(window);
    }

protected:
    // Filters the whole application: every window is met as it is first
    // shown, whoever made it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (!w->isWindow() || w->property(kWindowProperty).isValid() ||
                (w->testAttribute(Qt::WA_SetPalette) && !w->property(kGivenPalette).toBool()))
                return QObject::eventFilter(watched, event);
            // A menu or dialog made without a parent (an alert, a prompt)
            // opens over the active window.
            const QWidget* from = w->parentWidget();
            if (!from && (w->windowType() == Qt::Popup || w->windowType() == Qt::Dialog))
                from = QApplication::activeWindow();
            if (from && from != w) {
                // The scheme of the window it opens from, with that place's tint.
                QPalette p = palette(isDark(from));
                for (const auto role : {QPalette::Highlight, QPalette::HighlightedText, QPalette::Link})
                    p.setColor(role, from->palette().color(role));
                w->setPalette(p);
                w->setProperty(kGivenPalette, true);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Palettes() {
        // The windows opened from a window are often made by the toolkit
        // (a combo box's list, a context menu, a message box) and never pass
        // through our code: the application is the one place to meet them.
        if (qApp)
            qApp->installEventFilter(this);
        connect(&Appearance::shared(), &Appearance::changed, this, [this] {
            std::erase_if(m_windows, [](const QPointer<QWidget>& w) { return w.isNull(); });
            // Only a window that follows the desktop changes with it.
            for (const QPointer<QWidget>& w : m_windows)
                if (!w->property(kWindowProperty).isValid())
                    w->setPalette(palette(isDark(w)));
        });
    }

    std::vector<QPointer<QWidget>> m_windows;
};

// Calls its function when the appearance of the widget it belongs to changes.
class Follower : public QObject {
public:
    Follower(QWidget* view, std::function<void(bool)> apply)
        : QObject(view), m_view(view), m_apply(std::move(apply)), m_dark(isDark(view)) {
        view->installEventFilter(this);
        connect(&Appearance::shared(), &Appearance::changed, this, &Follower::check);
        m_apply(m_dark);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_view && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
            check();
        return QObject::eventFilter(watched, event);
    }

private:
    void check() {
        const bool dark = isDark(m_view);
        if (dark == m_dark)
            return;
        m_dark = dark;
        m_apply(dark);
    }

    QWidget* m_view;
    std::function<void(bool)> m_apply;
    bool m_dark;
};

} // namespace

bool isDark(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant own = w->property(kWindowProperty);
        if (own.isValid())
            return own.toBool();
    }
    return Appearance::shared().systemIsDark();
}

void setWindowAppearance(QWidget* window, std::optional<bool> dark) {
    if (!window)
        return;
    const QVariant before = window->property(kWindowProperty);
    const QVariant after = dark ? QVariant(*dark) : QVariant();
    const bool given = window->property(kGivenPalette).toBool();
    if (before == after && given)
        return;
    window->setProperty(kWindowProperty, after);
    Palettes::shared().give(window);
    if (before != after)
        Appearance::shared().windowAppearanceChanged();
}

QPalette palette(bool dark) {
    // Only the roles set here are the palette's own; the accent roles stay
    // with whatever the view inherits.
    QPalette p;
    const QColor window = dark ? QColor(50, 50, 52) : QColor(239, 239, 239);
    const QColor base = dark ? QColor(30, 30, 30) : QColor(Qt::white);
    const QColor text = dark ? QColor(255, 255, 255, 217) : QColor(Qt::black);
    const QColor disabledText = dark ? withAlpha(Qt::white, 0.25) : QColor(190, 190, 190);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::Base, disabled ? window : base);
        p.setColor(group, QPalette::AlternateBase, dark ? QColor(38, 38, 40) : QColor(247, 247, 247));
        p.setColor(group, QPalette::Light, dark ? window.lighter(160) : window.lighter(150));
        p.setColor(group, QPalette::Midlight, dark ? window.lighter(130) : window.darker(130).lighter(110));
        p.setColor(group, QPalette::Mid, dark ? window.darker(120) : window.darker(130));
        p.setColor(group, QPalette::Dark, dark ? window.darker(160) : window.darker(150));
        p.setColor(group, QPalette::Shadow, dark ? QColor(Qt::black) : window.darker(150).darker(135));
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(group, role, disabled ? disabledText : text);
        p.setColor(group, QPalette::BrightText, dark ? QColor(Qt::black) : QColor(Qt::white));
        // Placeholders are text: 4.5:1 and more on the fields' base.
        p.setColor(group, QPalette::PlaceholderText, withAlpha(dark ? Qt::white : Qt::black, dark ? 0.5 : 0.56));
        p.setColor(group, QPalette::ToolTipBase, dark ? QColor(44, 44, 46) : QColor(255, 255, 220));
        p.setColor(group, QPalette::ToolTipText, dark ? QColor(Qt::white) : QColor(Qt::black));
    }
    return p;
}

void setScheme(QWidget* view, bool dark) {
    if (view)
        view->setPalette(palette(dark));
}

void follow(QWidget* view, std::function<void(bool dark)> apply) {
    if (view && apply)
        new Follower(view, std::move(apply));
}

} // namespace kestro::WindowAppearance
