#pragma once

#include "attention/AttentionItem.h"
#include "menubar/views/AttentionPreview.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace kestro {

class SpringValue;

// One waiting agent as a line of the sidebar's waiting list: the Claude
// mark, who asks ("Claude" for the window's own project), the start of the
// message and either how long it has waited or, for a line that stands for
// several agents, their number. Resting the pointer on it for 0.35 s opens
// the whole request beside it (AttentionPreview); leaving closes it. A
// click runs the owner's action.
class AttentionRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kPreviewDelayMs = 350;
    static constexpr int kAgeRefreshMs = 30'000;

    AttentionRow(const AttentionItem& item, bool isHere, int count, std::function<void()> action,
                 QWidget* parent = nullptr);
    ~AttentionRow() override;

    // The compact waiting time: "now", "5m", "3h", "12d".
    static QString age(const QDateTime& since, const QDateTime& now);

    // Shows another state of the same line (the owner rebuilds it on every
    // change); hover and preview stay.
    void set(const AttentionItem& item, bool isHere, int count);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    const AttentionItem& item() const { return m_item; }
    bool isHere() const { return m_isHere; }
    int count() const { return m_count; }
    QString senderName() const { return m_sender; }
    // The badge's number, when the line stands for two or more agents.
    bool showsCount() const { return m_count >= 2; }
    // What the trailing end shows: the number, else the waiting time now.
    QString trailingText() const;
    QFont senderFont() const;
    QFont messageFont() const;

    bool isHovering() const { return m_hovering; }
    bool isPreviewPending() const { return m_previewDelay.isActive(); }
    bool isAgeTicking() const { return m_ageTick.isActive(); }
    // The open preview, if any.
    AttentionPreview* preview() const { return m_preview; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHovering(bool hovering);
    void openPreview();
    void closePreview();
    QColor fill() const;

    AttentionItem m_item;
    bool m_isHere = false;
    int m_count = 1;
    QString m_sender;
    std::function<void()> m_action;
    bool m_hovering = false;
    SpringValue* m_hover;
    QTimer m_previewDelay;
    QTimer m_ageTick;
    QPointer<AttentionPreview> m_preview;
};

} // namespace kestro
