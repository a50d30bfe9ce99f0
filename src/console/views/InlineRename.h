#pragma once

#include <QLineEdit>

#include <functional>
#include <optional>

namespace kestro {

// The in-place rename field of a tab chip and a pane title: a borderless
// field 140 px wide, starting with `initial` and taking the keyboard focus
// on the next turn of the event loop. Return or losing the focus commits
// the text (trimmed of spaces and tabs; none when nothing is left), Escape
// cancels; whichever comes first decides, the rest are ignored.
class InlineRename : public QLineEdit {
    Q_OBJECT
public:
    InlineRename(const QString& initial, const QFont& font, std::function<void(std::optional<QString>)> commit,
                 std::function<void()> cancel, QWidget* parent = nullptr);

    void finish(bool keep);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<void(std::optional<QString>)> m_commit;
    std::function<void()> m_cancel;
    bool m_done = false;
};

} // namespace kestro
