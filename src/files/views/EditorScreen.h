#pragma once

#include "platform/Opener.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace kestro {

class EditorDocument;
class PreviewWidget;
class UnavailableView;
class WordCount;

// The floating pill in the editor's bottom-right corner: "Not saved" after
// a failed save (the reason as its tooltip), the word count of prose or the
// caret's line and column of code, and the language's name. Drawn as a
// translucent capsule.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    explicit StatusPill(EditorDocument& document, QWidget* parent = nullptr);

    // The texts shown, in order ("Not saved" only while a save failed; no
    // word count until a long text's first count ends).
    QStringList texts() const;
    QWidget* notSaved() const { return m_notSaved; }
    // Prose's word count; none for code.
    WordCount* words() const { return m_words; }
    // Compact, it leaves out the cursor position or word count, for a
    // narrow editor whose code it would otherwise cover.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    // The capsule's fill in a dark or light scheme, drawn over the editor's
    // background; its texts are coloured to read on the two together.
    static QColor fill(bool dark);

Q_SIGNALS:
    // Its texts, and with them its size, changed.
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void applyColors();
    EditorDocument& m_document;
    QWidget* m_notSaved;
    QLabel* m_position;
    QLabel* m_language;
    WordCount* m_words = nullptr;
    bool m_compact = false;
};

// What an editor tab shows for one document: a preview for a file that is
// not text (even when reading it as text failed), the editor with the
// status pill over it, or, for a file that could not be loaded, its name,
// the reason and a way to open it elsewhere. The choice follows the
// document's path and load error as they change.
class EditorScreen : public QWidget {
    Q_OBJECT
public:
    enum class Content { preview, editor, unavailable };

    // `open` hands a file to its default application.
    explicit EditorScreen(EditorDocument& document, Opener::Function open = Opener::standard(),
                          QWidget* parent = nullptr);

    EditorDocument& document() const { return m_document; }
    Content content() const { return m_content; }
    QWidget* contentView() const { return m_view; }
    PreviewWidget* preview() const;
    UnavailableView* unavailable() const;
    StatusPill* pill() const { return m_pill; }
    QWidget* editor() const { return m_content == Content::editor ? m_view.data() : nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void choose();
    void placePill();
    QWidget* makeEditor();

    EditorDocument& m_document;
    Opener::Function m_open;
    Content m_content = Content::editor;
    QPointer<QWidget> m_view;
    StatusPill* m_pill = nullptr;
    bool m_chosen = false;
    bool m_placing = false; // a compact pill changes its texts while placed
};

} // namespace kestro
