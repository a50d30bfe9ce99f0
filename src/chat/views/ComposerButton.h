#pragma once

#include "chat/views/ComposerControl.h"

#include <functional>

namespace kestro {

// An icon button of the composer: a symbol 13 × z across centred in a
// 28 × z square that takes clicks as a whole, drawn in the tint while
// `tinted` (an active state) and in the secondary style otherwise. Its help
// text is its tool tip and its accessible name. No hover effect.
class ComposerButton : public ComposerControl {
    Q_OBJECT
public:
    ComposerButton(const QString& symbol, const QString& help, bool tinted, std::function<void()> action = {},
                   QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    QString help() const { return toolTip(); }
    bool isTinted() const { return m_tinted; }
    void setSymbol(const QString& symbol);
    void setHelp(const QString& help);
    void setTinted(bool tinted);
    // The symbol's colour as drawn now.
    QColor symbolColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_tinted = false;
};

} // namespace kestro
