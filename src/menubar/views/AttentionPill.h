#pragma once

#include "attention/ClaudeAttention.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QMenu;
class QVariantAnimation;

namespace kestro {

class PulseClock;
class ScaleEffect;

// The small orange capsule in the title row (while the sidebar is hidden)
// that tells of the Claude agents waiting in every project. It names the
// one that has waited longest ("Claude asks" for the window's own project)
// and reveals it on a click; with two or more, "+N" opens a menu of all of
// them, oldest first. Its dot pulses while it is on screen. It takes no
// room while none waits.
class AttentionPill : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 22;
    static constexpr int kPulseMs = 900;

    AttentionPill(ClaudeAttention& attention, ClaudeAttention::RevealHost host, QWidget* parent = nullptr);
    ~AttentionPill() override;

    // Whether the item runs in the project open in this window.
    bool isHere(const AttentionItem& item) const;

    QAbstractButton* mainButton() const { return m_main; }
    // "+N"; hidden while a single agent waits.
    QAbstractButton* countButton() const { return m_countButton; }
    // The menu "+N" opens, one entry per waiting agent, oldest first.
    QMenu* countMenu() const { return m_menu; }
    // "Claude asks", "NAME asks"; empty while none waits.
    QString label() const { return m_label; }
    // The room after the label: 10 alone, 4 before "+N".
    int trailingPadding() const;

    // The dot's pulse: 0 its small, dim end, 1 its large, bright end.
    double pulse() const { return m_pulse; }
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void fillMenu();
    void startPulse();
    // Comes in growing from 0.8 of its size, or goes shrinking to it, faded.
    void transition(bool in);

    ClaudeAttention& m_attention;
    ClaudeAttention::RevealHost m_host;
    QAbstractButton* m_main;
    QAbstractButton* m_countButton;
    QMenu* m_menu;
    QString m_label;
    double m_pulse = 0;
    PulseClock* m_pulseRun = nullptr;
    QPointer<QVariantAnimation> m_transition;
    bool m_shown = false; // whether it stands in the row (not going)
};

} // namespace kestro
