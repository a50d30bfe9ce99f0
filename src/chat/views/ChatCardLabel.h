#pragma once

#include <QFont>
#include <QLabel>

#include <optional>

namespace kestro {

// A line of a card above the composer: plain text in the chat's font at a
// base size (times the chat's scale) and weight, in one of the text shades
// of the widget's scheme, kept at 4.5:1 against the background. It follows
// the chat's scale and the scheme as they change.
class ChatCardLabel : public QLabel {
    Q_OBJECT
public:
    enum class Shade { primary, secondary, tertiary, tint, red };

    ChatCardLabel(const QString& text, double size, QWidget* parent = nullptr, QFont::Weight weight = QFont::Normal,
                  Shade shade = Shade::primary);

    // The fixed-width font instead of the interface font.
    void setMonospaced(bool monospaced);
    // Text the user can select and copy.
    void setSelectable(bool selectable);
    void setShade(Shade shade);

protected:
    void changeEvent(QEvent* event) override;
    // A fill the label draws under its text, which the ink must read on
    // too; none by default. Subclasses call apply() once made.
    virtual std::optional<QColor> fill() const { return std::nullopt; }
    void apply();

private:

    double m_size;
    QFont::Weight m_weight;
    Shade m_shade;
    bool m_monospaced = false;
    bool m_applying = false;
    QColor m_window;
};

} // namespace kestro
