#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace kestro {

class ChatLinkButton;
class ChatText;
class HorizontalScroll;

// A captioned block of tool text ("INPUT", "RESULT", "ERROR"), verbatim in
// the fixed-width font, selectable, scrolling sideways. Collapsed it shows
// the first `limit` lines and at most 4,000 characters, expanded at most
// 200,000; "Show more (%lld lines)" and "Show less" switch between them.
class ClippedText : public QWidget {
    Q_OBJECT
public:
    ClippedText(const QString& label, const QString& text, std::optional<QColor> tint, int limit,
                QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setText(const QString& text);
    void setTint(std::optional<QColor> tint);
    const QString& text() const { return m_text; }
    bool showsAll() const { return m_showsAll; }
    void setShowsAll(bool all);
    ChatLinkButton* toggleButton() const { return m_toggle; }
    ChatText* textView() const { return m_view; }
    QLabel* caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void show_();
    void applyScale();

    QString m_label;
    QString m_text;
    std::optional<QColor> m_tint;
    int m_limit;
    bool m_showsAll = false;

    QVBoxLayout* m_column;
    QLabel* m_caption;
    QWidget* m_padding;
    ChatText* m_view;
    HorizontalScroll* m_scroll;
    ChatLinkButton* m_toggle;
};

} // namespace kestro
