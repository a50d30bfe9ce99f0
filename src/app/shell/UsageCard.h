#pragma once

#include "attention/UsageLimit.h"

#include <QAbstractButton>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class QVariantAnimation;

namespace kestro {

class ClaudeUsage;
class Defaults;
class Zoom;

// One limit inside the usage card: label, percentage and reset time over a
// thin bar that turns amber above 75 % and red above 90 %.
class UsageBar : public QWidget {
    Q_OBJECT
public:
    // The shown percentage: 0 for nothing, else the floor of the clamped
    // share, "42%".
    static QString percent(double used);
    // Red above 0.9, amber above 0.75, none otherwise.
    static std::optional<QColor> warning(double used);
    // When the limit starts over, short: the time today, the weekday and the
    // time for the session limit, the weekday alone for a weekly one.
    static std::optional<QString> resetText(const UsageLimit& limit, const QDateTime& now,
                                            const QLocale& locale = QLocale());
    // "42% · resets 15:30".
    static QString detailText(const UsageLimit& limit, const QDateTime& now, const QLocale& locale = QLocale());
    // The width of the fill: nothing for no use, at least a round dot.
    static double fillWidth(double used, double barWidth, double zoom);

    UsageBar(const UsageLimit& limit, double zoom, std::function<QDateTime()> now, QWidget* parent = nullptr);

    const UsageLimit& limit() const { return m_limit; }
    void setLimit(const UsageLimit& limit);
    void setZoom(double zoom);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describe();

    UsageLimit m_limit;
    double m_zoom;
    double m_shown = 0; // the fraction the fill shows now
    std::function<QDateTime()> m_now;
    QVariantAnimation* m_animation;
};

// The plan usage card at the foot of the sidebar: the account's name and
// plan and one bar per limit; it collapses to a one-line summary, a choice
// kept in the running bundle's own settings ("usageCardCollapsed").
class UsageCard : public QWidget {
    Q_OBJECT
public:
    struct Account {
        std::optional<QString> name, email, plan, planTier;
    };
    // Stale without an update time or when it is over an hour old.
    static bool isStale(const std::optional<QDateTime>& updatedAt, const QDateTime& now);
    // The card's tool tip: the account line, one line per limit, "Updated …".
    static QString tooltip(const Account& account, const QList<UsageLimit>& limits,
                           const std::optional<QDateTime>& updatedAt, const QDateTime& now,
                           const QLocale& locale = QLocale());

    UsageCard(ClaudeUsage& usage, Defaults& settings, Zoom& zoom, QWidget* parent = nullptr);

    bool isCollapsed() const { return m_collapsed; }
    void toggle();
    // Replaces the clock (tests).
    void setClock(std::function<QDateTime()> now);
    QList<UsageBar*> bars() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    Account account() const;
    double zoom() const;

    ClaudeUsage& m_usage;
    Defaults& m_settings;
    Zoom& m_zoom;
    std::function<QDateTime()> m_now;
    bool m_collapsed;
    QVBoxLayout* m_stack;
    class UsageHeader* m_header;
    QList<UsageBar*> m_bars;
};

} // namespace kestro
