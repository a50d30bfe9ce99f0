/*
 * Hangs shared chat settings on a host widget, where the widgets below find them by walking up
 * their parents. The static readers fall back to defaults when no context is found. Setters signal
 * a change, and a follower then runs its widget's apply function again if the scale or folder it
 * finds differs from the last one applied.
 */
#include "chat/views/ChatContext.h"

#include "platform/Log.h"
#include "platform/Reveal.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace kestro {

namespace {

constexpr char kProperty[] = "kestroChatContext";

// Applies its widget's context values again when they may have changed.
class Follower : public QObject {
public:
    // Being the widget's child, the follower is deleted with it and needs no other owner.
    Follower(QWidget* widget, std::function<void()> apply) : QObject(widget), m_widget(widget), m_apply(std::move(apply)) {
        widget->installEventFilter(this);
        check(true);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Moving an ancestor sends this widget no ParentChange, so the lookup is repeated on Show
        // as well.
        if (watched == m_widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
            check(false);
        return QObject::eventFilter(watched, event);
    }

private:
    void check(bool first) {
        ChatContext* context = ChatContext::of(m_widget);
        if (context != m_context) {
            // Without this, a context the widget has left would go on triggering checks.
            if (m_context)
                disconnect(m_context, nullptr, this, nullptr);
            m_context = context;
            if (context)
                connect(context, &ChatContext::changed, this, [this] { check(false); });
        }
        const double scale = context ? context->scale() : 1.0;
        const QString folder = context ? context->folder() : QString();
        // The first call must apply even when nothing differs: with no context, scale 1.0 and an
        // empty folder equal the members' initial values.
        if (!first && scale == m_scale && folder == m_folder)
            return;
        // Stored before applying, so a check set off by the apply function itself compares with
        // the new values and stops.
        m_scale = scale;
        m_folder = folder;
        m_apply();
    }

    QWidget* m_widget;
    std::function<void()> m_apply;
    QPointer<ChatContext> m_context;
    double m_scale = 1.0;
    QString m_folder;
};

} // namespace

ChatContext::ChatContext(QWidget* host) : QObject(host) {}

ChatContext* ChatContext::install(QWidget* host) {
    // A second install on the same host returns the first context, keeping its settings and
    // followers.
    if (ChatContext* own = qobject_cast<ChatContext*>(host->property(kProperty).value<QObject*>()))
        return own;
    auto* context = new ChatContext(host);
    host->setProperty(kProperty, QVariant::fromValue<QObject*>(context));
    return context;
}

ChatContext* ChatContext::of(const QWidget* widget) {
    // Starts at the widget itself and the nearest context wins, so a nested host overrides an
    // outer one.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kProperty);
        if (value.isValid())
            if (auto* context = qobject_cast<ChatContext*>(value.value<QObject*>()))
                return context;
    }
    return nullptr;
}

ChatContext::MediaRoutes ChatContext::mediaRoutesOf(const QWidget* widget) {
    const ChatContext* context = of(widget);
    // Works on a copy, so the default filled in below does not alter the context.
    MediaRoutes routes = context ? context->m_mediaRoutes : MediaRoutes{};
    if (!routes.reveal)
        routes.reveal = Reveal::inFileManager;
    return routes;
}

double ChatContext::scaleOf(const QWidget* widget) {
    const ChatContext* context = of(widget);
    return context ? context->scale() : 1.0;
}

QString ChatContext::folderOf(const QWidget* widget) {
    const ChatContext* context = of(widget);
    return context ? context->folder() : QString();
}

void ChatContext::openLink(const QWidget* widget, const QUrl& url) {
    const ChatContext* context = of(widget);
    if (context && context->linkHandler())
        context->linkHandler()(url);
    else
        qCInfo(lcChat) << "no link handler here; not opening" << url.toString();
}

void ChatContext::follow(QWidget* widget, std::function<void()> apply) {
    if (widget && apply)
        new Follower(widget, std::move(apply));
}

void ChatContext::setScale(double scale) {
    if (scale <= 0 || scale == m_scale)
        return;
    m_scale = scale;
    Q_EMIT changed();
}

void ChatContext::setFolder(const QString& folder) {
    if (folder == m_folder)
        return;
    m_folder = folder;
    Q_EMIT changed();
}

} // namespace kestro
