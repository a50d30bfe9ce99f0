#pragma once

#include "console/PaneStyle.h"

#include <QWidget>

namespace kestro {

// The style editor's sample of a pane: a prompt line and a reply line with
// a block cursor, in the style's font (without the terminal zoom) and its
// theme's colours, on the theme's background in a rounded rectangle. The
// Default theme follows the light or dark appearance around it.
class PaneStylePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 12;
    static constexpr int kLineSpacing = 3;

    explicit PaneStylePreview(QWidget* parent = nullptr);

    void setStyle(const PaneStyle& style);
    // The project word of the prompt line: "~/" word " % claude".
    void setProject(const QString& word);
    const PaneStyle& style() const { return m_style; }
    QString promptLine() const;
    static QString replyLine() { return QStringLiteral("> Ready when you are "); }

    // Whether the sample is drawn dark: the theme's own scheme, else the
    // appearance around the preview.
    bool isDark() const;
    QColor background() const;
    QFont sampleFont() const;
    // The block cursor: 0.6 × size wide, 1.2 × size high.
    QSizeF cursorSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaneStyle m_style;
    QString m_project = QStringLiteral("project");
};

} // namespace kestro
