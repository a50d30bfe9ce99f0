#pragma once

#include <QAbstractButton>
#include <QString>

namespace kestro {

// A borderless icon button of the console: a symbol drawn in the secondary
// text colour, centred in a fixed frame whose whole rectangle takes clicks.
// Its help text is both its tool tip and its accessible name. The header's
// buttons use a 26 × 24 frame and a 12 px symbol, the pane title row's a
// 20 × 20 frame and a 10 px symbol.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, const QString& help, QSize frame, double symbolSize,
                 QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    // The help text as shown in the tool tip.
    QString help() const { return toolTip(); }
    void setSymbol(const QString& symbol);
    // Sets tool tip and accessible name; key glyphs are shown as key names.
    void setHelp(const QString& help);
    // The header's form: 26 × 24, a 12 px symbol.
    static SymbolButton* header(const QString& symbol, const QString& help, QWidget* parent = nullptr);
    // The pane title row's form: 20 × 20, a 10 px symbol.
    static SymbolButton* pane(const QString& symbol, const QString& help, QWidget* parent = nullptr);

    QSize sizeHint() const override { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QSize m_frame;
    double m_symbolSize;
};

} // namespace kestro
