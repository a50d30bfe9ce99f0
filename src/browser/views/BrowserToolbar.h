#pragma once

#include <QPointer>
#include <QWidget>


class QLineEdit;

namespace kestro {

class BrowserTab;
class SpringValue;
class SymbolButton;

// Stops the tab's page while it loads, else reloads it.
void stopOrReload(BrowserTab& tab);

// The address field of a browser tab: a capsule with a lock or search icon,
// the editable address and, while the page loads, a progress line along its
// bottom edge.
class AddressField : public QWidget {
    Q_OBJECT
public:
    explicit AddressField(BrowserTab& tab, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString symbol() const;
    // The progress line's rectangle; empty once it has faded out after a load.
    QRectF progressRect() const;
    // The line's opacity: it fades in as a load starts and out as it ends.
    double progressOpacity() const;
    // The focus ring's opacity: 0.7 with the keyboard focus, 0 without.
    double ringOpacity() const;

    // Follows the keyboard focus of the field. The field holds the tab's
    // whole address while it has the focus, for editing, copying and
    // submitting; without the focus it shows only what fits of a huge one.
    void setFocused(bool focused);
    // The line's share of the width for a load's progress: at least 8 %, so
    // that a load that has only just started shows at once.
    static double progressShare(double progress);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followLoad();
    void showAddress();
    QColor capsuleFill(double focus) const;
    // The capsule at its lightest fill over the toolbar, for the ink on it.
    QColor capsuleShade() const;
    // The placeholder's ink, readable on the capsule in either scheme.
    void updateInk();

    BrowserTab& m_tab;
    QLineEdit* m_edit;
    bool m_focused = false;
    // 0 to 1, without focus to with it.
    SpringValue* m_focus;
    // The line's share of the width, and its opacity.
    SpringValue* m_progress;
    SpringValue* m_progressShown;
};

// The strip across the top of a browser tab: back, forward, reload or stop,
// the address field and the button that hands the page to the desktop's
// browser. Everything it shows follows the tab; the only state it keeps is
// whether its address field has the keyboard focus, which it writes to the
// tab as it changes.
class BrowserToolbar : public QWidget {
    Q_OBJECT
public:
    explicit BrowserToolbar(BrowserTab& tab, QWidget* parent = nullptr);

    SymbolButton* backButton() const { return m_back; }
    SymbolButton* forwardButton() const { return m_forward; }
    SymbolButton* reloadButton() const { return m_reload; }
    SymbolButton* openButton() const { return m_open; }
    AddressField* addressField() const { return m_field; }
    QLineEdit* addressEdit() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void takeFocusRequest();
    void submit();
    void cancelEditing();
    void setAddressFocused(bool focused);

    BrowserTab& m_tab;
    SymbolButton* m_back;
    SymbolButton* m_forward;
    SymbolButton* m_reload;
    AddressField* m_field;
    SymbolButton* m_open;
    bool m_addressFocused = false;
    bool m_shownOnce = false;
};

} // namespace kestro
