#pragma once

#include "chat/ChatStatusInfo.h"
#include "platform/Opener.h"

#include <QWidget>

#include <optional>

class QBoxLayout;

namespace kestro {

class BannerLine;
class PixelMascot;
class RemoteControlBadge;

// The head of a chat's transcript: the mascot, then a column with the
// title "Claude Code" and the agent's version, the model and plan, the
// project folder (cut in the middle when long, whole in the tooltip) and
// the remote-control badge. It only shows the status it is given; screen
// readers hear it as one element with all its texts (the badge's links stay
// buttons of their own). `opener` opens the badge's web link.
class ChatBanner : public QWidget {
public:
    explicit ChatBanner(Opener::Function opener, QWidget* parent = nullptr);

    void setStatus(const ChatStatusInfo& status);
    const ChatStatusInfo& status() const { return m_status; }

    // The folder as the banner writes it: the home folder as "~", a folder
    // below it as "~/…", any other folder in full.
    static QString abbreviated(const QUrl& folder);

    // The lines as they read (no value for the model line when there is
    // nothing to show).
    QString versionText() const;
    std::optional<QString> modelLine() const;
    QString folderLine() const;
    PixelMascot* mascot() const { return m_mascot; }
    BannerLine* title() const { return m_title; }
    BannerLine* model() const { return m_model; }
    BannerLine* folder() const { return m_folder; }
    RemoteControlBadge* badge() const { return m_badge; }

private:
    void applyScale();

    ChatStatusInfo m_status;
    QBoxLayout* m_row = nullptr;
    QBoxLayout* m_column = nullptr;
    PixelMascot* m_mascot = nullptr;
    BannerLine* m_title = nullptr;
    BannerLine* m_model = nullptr;
    BannerLine* m_folder = nullptr;
    RemoteControlBadge* m_badge = nullptr;
};

// One line of the banner: runs of text in their own fonts and colours on a
// shared baseline, the last run cut (at its end or in its middle) when the
// line has too little room.
class BannerLine : public QWidget {
public:
    enum class Tone { primary, secondary, tertiary };
    struct Run {
        QString text;
        QFont font;
        Tone tone = Tone::primary;
    };

    explicit BannerLine(Qt::TextElideMode elide, QWidget* parent = nullptr);
    void setRuns(QList<Run> runs, double gap);
    const QList<Run>& runs() const { return m_runs; }
    // The text of all runs, joined with spaces.
    QString text() const;
    // The text as painted in the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double ascent() const;
    QList<Run> m_runs;
    double m_gap = 0;
    Qt::TextElideMode m_elide;
};

} // namespace kestro
