#pragma once

#include "chat/views/StyledText.h"
#include "files/Language.h"
#include "platform/OneShotTimer.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace kestro {

class ChatText;
class HorizontalScroll;
class SpringValue;

// A fenced code block of a reply: a rounded card with a header naming the
// language and a copy button, above the code in the fixed-width font with
// the editor's syntax colours, which scrolls sideways and never wraps. The
// copy button puts the code on the clipboard and reads "Copied" for 1.4 s
// after each click (a later click does not cut an earlier reset short).
class CodeCard : public QWidget {
    Q_OBJECT
public:
    // Makes the timers of the copy feedback (tests pass a manual clock's).
    using Timers = std::function<std::unique_ptr<OneShotTimer>()>;

    CodeCard(std::optional<QString> language, QString code, QWidget* parent = nullptr, Timers timers = {});
    ~CodeCard() override;

    // The fence word as written and the code; the colours are worked out
    // again only when either changed.
    void setContent(std::optional<QString> language, QString code);
    const std::optional<QString>& language() const { return m_language; }
    const QString& code() const { return m_code; }

    bool isCopied() const { return m_copied; }
    QAbstractButton* copyButton() const { return m_copy; }
    ChatText* codeView() const { return m_text; }
    QString title() const;

    // The header's title for a fence word: from the table of display names
    // (by the lower-cased word), else the word with its first character
    // upper-cased.
    static QString displayName(const QString& word);
    // The language the editor detects for a file named "code." and the word
    // (lower-cased, through the table of aliases); plain without a word.
    static Language language(const std::optional<QString>& word);
    // The code with the colours of its tokens in `view`'s scheme; none for
    // code of 40,000 UTF-16 code units or more, or in text or plain.
    static StyledText highlighted(const QString& code, const std::optional<QString>& word, const QWidget* view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyScale();
    void recolor();
    void copy();
    void setCopied(bool copied);

    std::optional<QString> m_language;
    QString m_code;
    Timers m_timers;
    std::vector<std::unique_ptr<OneShotTimer>> m_resets;
    bool m_copied = false;
    bool m_dark = false;

    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QAbstractButton* m_copy = nullptr;
    QWidget* m_divider = nullptr;
    HorizontalScroll* m_scroll = nullptr;
    QWidget* m_padding = nullptr;
    ChatText* m_text = nullptr;
};

} // namespace kestro
