#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace kestro {

// One limit of the usage card: its name, the share used in percent and a
// note at the right (when it resets), over a bar filled to the share in the
// accent, orange above 70 % or red above 90 %. Screen readers read the line
// as one text.
class LimitBar : public QWidget {
    Q_OBJECT
public:
    enum class Tone { accent, orange, red };

    LimitBar(const QString& label, double fraction, std::optional<QString> trailing, QWidget* parent = nullptr);

    // The share as a whole percentage, halves away from zero: 0.125 → "13%".
    static QString percent(double fraction);
    // Strictly above 0.9 red, strictly above 0.7 orange, else the accent.
    static Tone tone(double fraction);
    // The fill's width on a track `track` wide: the share of it, all of it
    // from 1 on, never under 4 pixels.
    static double fillWidth(double fraction, double track);

    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyScale();

    QString m_label;
    double m_fraction;
    std::optional<QString> m_trailing;
};

} // namespace kestro
