#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace kestro {

class BrowserTab;

// Stops the tab's page while it loads, else reloads it.
void stopOrReload(BrowserTab& tab);

// A small borderless icon button: a symbol in the secondary foreground,
// 28 points square, its help text serving as tooltip and accessible name.
class ToolButton : public QAbstractButton {
    Q_OBJECT
public:
    ToolButton(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString help() const { return toolTip(); }
    void setSymbol(const QString& symbol);
    void setHelp(const QString& help);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    std::function<void()> m_action;
};

// The address field of a browser tab: a capsule with a lock or search icon,
// the editable address and, while the page loads, a progress line along its
// bottom edge.
class AddressField : public QWidget {
    Q_OBJECT
public:
    explicit AddressField(BrowserTab& tab, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString symbol() const;
    // The progress line's rectangle; empty while the page is not loading.
    QRectF progressRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BrowserTab& m_tab;
    QLineEdit* m_edit;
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

    ToolButton* backButton() const { return m_back; }
    ToolButton* forwardButton() const { return m_forward; }
    ToolButton* reloadButton() const { return m_reload; }
    ToolButton* openButton() const { return m_open; }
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
    ToolButton* m_back;
    ToolButton* m_forward;
    ToolButton* m_reload;
    AddressField* m_field;
    ToolButton* m_open;
    bool m_addressFocused = false;
    bool m_shownOnce = false;
};

} // namespace kestro
