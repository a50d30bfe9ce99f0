#pragma once

#include <QWidget>

namespace kestro {

class Waveform;

// What dictation has heard so far: the waveform (34 × z by 16 × z), 10 × z
// of space, then "Listening…" in the tertiary style while nothing was heard,
// else the transcript in the secondary style, on at most two lines cut at
// the head so that the newest words stay in view. One element for
// accessibility: "Listening", or "Heard: " and the transcript.
class ListeningRow : public QWidget {
    Q_OBJECT
public:
    explicit ListeningRow(const QString& transcript = {}, QWidget* parent = nullptr);

    const QString& transcript() const { return m_transcript; }
    void setTranscript(const QString& transcript);
    Waveform* waveform() const { return m_waveform; }

    // The text as drawn in `width` with `font`: the whole text when it fits
    // on two lines, else an ellipsis and as much of its end as fits.
    static QString fitted(const QString& text, const QFont& font, double width);
    // The text as drawn now.
    QString shownText() const;
    QColor textColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyScale();
    QRectF textRect() const;
    QString label() const;

    QString m_transcript;
    double m_z = 1.0;
    Waveform* m_waveform = nullptr;
};

} // namespace kestro
