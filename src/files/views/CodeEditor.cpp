#include "files/views/CodeEditor.h"

#include "files/DisplayText.h"
#include "files/DocumentTokens.h"
#include "files/EditorDocument.h"
#include "files/LongLines.h"
#include "files/SpellChecker.h"
#include "files/views/EditorTextLayout.h"
#include "files/views/KestroTextView.h"
#include "files/views/LineNumberGutter.h"
#include "files/views/StyleLayer.h"
#include "kit/FollowFocusIntent.h"
#include "kit/SlimScrollBar.h"
#include "kit/WindowAppearance.h"
#include "kit/Zoom.h"
#include "platform/Appearance.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace kestro {

namespace {

// Matches highlighted at most, so a search in a huge file stays quick.
constexpr int kMaxMatches = 2000;

QColor textBackground(bool dark) { return dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white); }

// The background of selected text, with and without the keyboard focus.
QColor selectionBackground(bool dark, bool focused) {
    if (focused)
        return dark ? QColor(0x3F, 0x63, 0x8B) : QColor(0xB3, 0xD7, 0xFF);
    return dark ? QColor(0x46, 0x46, 0x46) : QColor(0xDC, 0xDC, 0xDC);
}

// The fill under a match of the find bar.
QColor findMarkColour(bool dark) { return dark ? QColor(0x8A, 0x6D, 0x10) : QColor(0xFF, 0xE5, 0x6B); }

// The distance of tab stops in code: four spaces; prose keeps the default.
std::optional<qreal> tabStopFor(Language language, const QFont& font) {
    if (language.isProse())
        return std::nullopt;
    return 4 * QFontMetricsF(font).horizontalAdvance(u' ');
}

} // namespace

void CodeEditor::prepareBackgroundLoads() {
    EditorDocument::setPreparer([](const EditorDocument& document) -> EditorDocument::Preparation {
        const Language language = document.language();
        const QFont font = EditorStyler::baseFont(language, Zoom::shared().level(Zoom::Area::editor));
        const std::optional<qreal> tabStop = tabStopFor(language, font);
        // What an editor gives the document when it takes it: the same font,
        // tab stops and layout, so that it has nothing to change.
        return [language, font, tabStop](QTextDocument& text) {
            text.setDefaultFont(font);
            if (tabStop) {
                QTextOption option = text.defaultTextOption();
                option.setTabStopDistance(*tabStop);
                text.setDefaultTextOption(option);
            }
            EditorTextLayout::install(&text, language);
        };
    });
}

CodeEditor::CodeEditor(EditorDocument& document, QWidget* parent) : CodeEditor(document, Zoom::shared(), parent) {}

CodeEditor::CodeEditor(EditorDocument& document, Zoom& zoom, QWidget* parent)
    : QWidget(parent), m_document(document), m_zoom(zoom) {
    setObjectName(QStringLiteral("CodeEditor"));
    const Language language = document.language();
    m_dark = WindowAppearance::isDark(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The find bar, hidden until asked for.
    m_findBar = new QWidget(this);
    m_findBar->setObjectName(QStringLiteral("FindBar"));
    auto* findRow = new QHBoxLayout(m_findBar);
    findRow->setContentsMargins(8, 4, 8, 4);
    m_findField = new QLineEdit(m_findBar);
    m_findField->setPlaceholderText(tr("Find"));
    m_findField->setAccessibleName(tr("Find"));
    // Its clear button comes with the bar's first showing: the style's icon
    // behind it costs the window's first frame more than the rest of the
    // editor.
    m_findField->installEventFilter(this);
    m_findCount = new QLabel(m_findBar);
    m_findCount->setObjectName(QStringLiteral("FindCount"));
    m_findCount->setAccessibleName(tr("Matches"));
    auto button = [this](const QString& text, const QString& name, auto slot) {
        auto* b = new QToolButton(m_findBar);
        b->setText(text);
        b->setAccessibleName(name);
        b->setToolTip(name);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    findRow->addWidget(m_findField, 1);
    findRow->addWidget(m_findCount);
    findRow->addWidget(button(QStringLiteral("‹"), tr("Previous Match"), &CodeEditor::findPrevious));
    findRow->addWidget(button(QStringLiteral("›"), tr("Next Match"), &CodeEditor::findNext));
    findRow->addWidget(button(tr("Done"), tr("Close Find Bar"), &CodeEditor::hideFind));
    m_findBar->hide();
    connect(m_findField, &QLineEdit::textChanged, this, &CodeEditor::highlightMatches);
    m_searchTurn = new QTimer(this);
    m_searchTurn->setSingleShot(true);
    m_searchTurn->setInterval(0);
    connect(m_searchTurn, &QTimer::timeout, this, &CodeEditor::scanStep);
    // After an edit the text is searched again once typing pauses.
    m_rescan = new QTimer(this);
    m_rescan->setSingleShot(true);
    m_rescan->setInterval(150);
    connect(m_rescan, &QTimer::timeout, this, &CodeEditor::highlightMatches);
    connect(&document, &EditorDocument::textChanged, this, &CodeEditor::followEdit);
    column->addWidget(m_findBar);

    // The text view over the document's own text document.
    m_textView = new KestroTextView(this);
    m_textView->setLanguage(language);
    m_textView->setZoom(m_zoom.level(Zoom::Area::editor));
    m_textView->setProperty("kestroDocumentID", document.id());
    followFocusIntent(m_textView, document.focusIntent());
    m_textView->setAccessibleName(QFileInfo(document.url()).fileName());
    m_spelling = language.isProse() ? &SpellChecker::shared() : nullptr;
    m_textView->setSpellChecker(m_spelling);
    column->addWidget(m_textView, 1);
    // The marks of the find bar are those on screen, marked anew when the
    // view has scrolled. The scroll bar does not say so when the view moves
    // itself (to the caret, to a match found): the view's requests to
    // repaint do.
    connect(m_textView, &QPlainTextEdit::updateRequest, this, [this] {
        if (m_findBar->isVisible() && m_textView->visibleBlocks().first.blockNumber() != m_markedTop)
            markVisibleMatches();
    });
    m_textView->viewport()->installEventFilter(this);
    if (!language.isProse())
        m_gutter = new LineNumberGutter(m_textView, m_dark, m_zoom.level(Zoom::Area::editor));
    applyFont();
    attach();
    // A document still loading is shown read-only: empty, then the start of
    // its text, until the whole text is there.
    connect(&document, &EditorDocument::firstPartLoaded, this, &CodeEditor::attach);
    connect(&document, &EditorDocument::loadingFinished, this, &CodeEditor::attach);

    connect(m_textView, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::copySelection);
    connect(m_textView, &QPlainTextEdit::selectionChanged, this, &CodeEditor::copySelection);
    connect(&document, &EditorDocument::aboutToReplaceText, this,
            [this] { m_caretBeforeReplace = int(toText(m_textView->textCursor().selectionStart())); });
    connect(&document, &EditorDocument::textReplaced, this, [this] {
        if (m_caretBeforeReplace < 0)
            return;
        // The copy of a text shown in rows follows the replacement first.
        if (DisplayText* shown = m_textView->displayText())
            shown->document();
        QTextCursor c = m_textView->textCursor();
        const qsizetype end = m_textView->document()->characterCount() - 1;
        c.setPosition(int(std::min<qsizetype>(toShown(m_caretBeforeReplace), end)));
        m_caretBeforeReplace = -1;
        m_textView->setTextCursor(c);
    });
    // A line grown past the long-line limit (a minified file pasted) is shown
    // in rows from then on, taken over once the edit is done.
    connect(&document, &EditorDocument::textEdited, this, [this](qsizetype position, qsizetype, qsizetype added) {
        if (m_textView->displayText() || m_takingRows ||
            (!LongLines::holds(m_document.text(), position) &&
             !LongLines::holds(m_document.text(), position + added)))
            return;
        m_takingRows = true;
        QTimer::singleShot(0, this, [this] {
            m_takingRows = false;
            attach();
        });
    });
    connect(&document, &EditorDocument::loadErrorChanged, this,
            [this] { m_textView->setReadOnly(m_document.isLoading() || !m_document.loadError().isEmpty()); });
    connect(&m_zoom, &Zoom::didChange, this, [this](Zoom::Area area) {
        if (area == Zoom::Area::editor)
            applyZoom();
    });
    connect(&Appearance::shared(), &Appearance::changed, this, &CodeEditor::applyLook);
}

void CodeEditor::attach() {
    // The start of a loading text was shown: where the view stood in it
    // and its caret carry over to the whole text, which begins the same;
    // so do its colours, which the document keeps until the whole text
    // is tokenized.
    const bool fromFirstPart = m_showsFirstPart && !m_document.isLoading();
    const ShownPlace place = fromFirstPart ? shownPlace() : ShownPlace();
    // A text with a very long line is shown through a copy broken into
    // rows, which the document keeps for every view of it.
    DisplayText* shown = DisplayText::find(m_document);
    if (!shown && LongLines::any(m_document.isLoading() ? m_document.firstPart() : m_document.text()))
        shown = &DisplayText::of(m_document);
    QTextDocument* text = shown ? shown->document() : m_document.textDocument();
    bool carried = false;
    // How much of the text is coloured from the start shown while loading.
    qsizetype colouredLength = -1;
    if (m_textView->document() != text) {
        m_showsFirstPart = m_document.isLoading();
        if (fromFirstPart)
            colouredLength = place.shownLength;

        // The font and text options the view will give the document, given
        // before it has a layout that would lay it out for each.
        if (text->defaultFont() != m_textView->font())
            text->setDefaultFont(m_textView->font());
        if (text->defaultTextOption().tabStopDistance() != m_textView->tabStopDistance() ||
            text->defaultTextOption().wrapMode() != m_textView->wordWrapMode())
            text->setDefaultTextOption(m_textView->document()->defaultTextOption());
        EditorTextLayout::install(text, m_document.language());
        // The gutter is made wide enough for the new line numbers first: a
        // change of the text's width lays the whole text out again. The
        // start of a loading text gets the room of the whole.
        const int lines = std::max(text->blockCount(), m_document.loadingLineCount());
        if (m_gutter) {
            m_gutter->setMinimumLines(m_document.loadingLineCount());
            m_gutter->updateThickness(lines);
        }
        // So is a scroll bar appearing: a text with more lines than a screen
        // can show gets its bar before the view takes it.
        const qreal lineHeight = QFontMetricsF(m_textView->font()).lineSpacing();
        const int screenHeight = std::max(m_textView->height(), m_textView->screen()->geometry().height());
        m_textView->setVerticalScrollBarPolicy(lines * lineHeight > screenHeight ? Qt::ScrollBarAlwaysOn
                                                                                 : Qt::ScrollBarAsNeeded);
        // Taking a text puts the view's caret at its start: that is not the
        // document's selection.
        m_takingText = true;
        m_textView->setDisplayText(shown);
        m_textView->setDocument(text);
        m_takingText = false;
        m_textView->updateInsets();
        delete m_style;
        m_style = new StyleLayer(m_document, currentLook(), m_spelling, this, shown);
        m_textView->aboutToPaint = [style = QPointer(m_style)](const QTextBlock& first, const QTextBlock& last) {
            if (style)
                style->styleBlocks(first, last);
        };
        connect(m_style, &StyleLayer::restyled, m_textView, &KestroTextView::updateBlocks);
        applyLook();
        applyZoom();
        if (place.moved) {
            restorePlace(place);
            carried = true;
        }
    }
    m_textView->setReadOnly(m_document.isLoading() || !m_document.loadError().isEmpty());
    // Put the caret back where the user left it once the view is placed. A
    // large document is coloured where it is then seen first, the rest off
    // the main thread.
    if (!m_document.isLoading())
        QTimer::singleShot(0, this, [this, carried, colouredLength] {
            if (!carried)
                restoreSelection();
            if (m_style && m_style->isPending()) {
                const auto [first, last] = m_textView->visibleBlocks();
                const qsizetype from = toText(first.position());
                const qsizetype end = toText(last.position() + last.length() - 1) + 1;
                if (end - 1 > colouredLength)
                    m_style->documentTokens().tokenizeFirst(from, end);
            }
        });
}

qsizetype CodeEditor::toText(qsizetype position) const {
    DisplayText* shown = m_textView->displayText();
    return shown ? shown->toText(position) : position;
}

qsizetype CodeEditor::toShown(qsizetype position) const {
    DisplayText* shown = m_textView->displayText();
    return shown ? shown->toDisplay(position) : position;
}

QTextCursor CodeEditor::shownRange(qsizetype from, qsizetype length) const {
    QTextCursor c(m_textView->document());
    c.setPosition(int(toShown(from)));
    c.setPosition(int(toShown(from + length)), QTextCursor::KeepAnchor);
    return c;
}

CodeEditor::ShownPlace CodeEditor::shownPlace() const {
    ShownPlace place;
    const QTextCursor c = m_textView->textCursor();
    place.anchor = c.anchor();
    place.position = c.position();
    const QTextBlock top = m_textView->visibleBlocks().first;
    place.topBlock = top.blockNumber();
    place.linesIntoTop = m_textView->verticalScrollBar()->value() - top.firstLineNumber();
    place.horizontal = m_textView->horizontalScrollBar()->value();
    place.shownLength = m_textView->document()->characterCount() - 1;
    place.moved = place.anchor != 0 || place.position != 0 || m_textView->verticalScrollBar()->value() != 0 ||
                  place.horizontal != 0;
    return place;
}

void CodeEditor::restorePlace(const ShownPlace& place) {
    QTextDocument* text = m_textView->document();
    QTextCursor c(text);
    c.setPosition(place.anchor);
    c.setPosition(place.position, QTextCursor::KeepAnchor);
    m_textView->setTextCursor(c);
    // The scroll bar counts visual lines; the lines above are not laid out
    // yet, so they count one each.
    const QTextBlock top = text->findBlockByNumber(place.topBlock);
    m_textView->verticalScrollBar()->setValue(top.firstLineNumber() + place.linesIntoTop);
    m_textView->horizontalScrollBar()->setValue(place.horizontal);
}

CodeEditor::~CodeEditor() {
    // The text view goes first, while the layer it draws through still lives.
    m_textView->aboutToPaint = nullptr;
    m_textView->viewport()->removeEventFilter(this);
}

EditorStyler::Look CodeEditor::currentLook() const {
    return {m_document.language(), m_dark, m_zoom.level(Zoom::Area::editor)};
}

void CodeEditor::applyLook() {
    m_dark = WindowAppearance::isDark(this);
    QPalette p = m_textView->palette();
    const QColor background = textBackground(m_dark);
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Text, EditorStyler::labelColor(m_dark));
    // Selected text keeps its own colours (no highlighted-text brush); only
    // the background marks the selection.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, selectionBackground(m_dark, group == QPalette::Active));
        p.setBrush(group, QPalette::HighlightedText, Qt::NoBrush);
    }
    // A new palette lays the whole text out again.
    if (p != m_textView->palette())
        m_textView->setPalette(p);
    m_textView->setAutoFillBackground(true);
    if (const QString sheet = SlimScrollBar::styleSheet(m_dark, {background});
        m_textView->verticalScrollBar()->styleSheet() != sheet)
        m_textView->verticalScrollBar()->setStyleSheet(sheet);
    if (m_gutter) {
        m_gutter->setPalette(p);
        m_gutter->setLook(m_dark, m_zoom.level(Zoom::Area::editor));
    }
    if (m_style)
        m_style->setLook(currentLook());
    highlightMatches();
}

void CodeEditor::applyFont() {
    const QFont font = EditorStyler::baseFont(m_document.language(), m_zoom.level(Zoom::Area::editor));
    m_textView->setFont(font);
    // Each of these lays the whole document out again: only when it changes.
    if (m_textView->document()->defaultFont() != font)
        m_textView->document()->setDefaultFont(font);
    if (const std::optional<qreal> tabStop = tabStopFor(m_document.language(), font))
        m_textView->setTabStopDistance(*tabStop);
}

void CodeEditor::applyZoom() {
    const double z = m_zoom.level(Zoom::Area::editor);
    applyFont();
    m_textView->setZoom(z);
    if (m_style)
        m_style->setLook(currentLook());
    if (m_gutter)
        m_gutter->setLook(m_dark, z);
}

void CodeEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange && WindowAppearance::isDark(this) != m_dark)
        applyLook();
}

void CodeEditor::copySelection() {
    // The caret in a text still loading is not the document's: it keeps the
    // selection it was given until the view takes the whole text.
    if (m_document.isLoading() || m_takingText)
        return;
    const QTextCursor c = m_textView->textCursor();
    const qsizetype start = toText(c.selectionStart());
    m_document.setSelection({start, toText(c.selectionEnd()) - start});
    // A line is a block of the text document (or the rows of one, when
    // shown in rows); columns count UTF-16 units.
    QTextBlock lineStart = c.block();
    if (DisplayText* shown = m_textView->displayText())
        while (shown->isContinuation(lineStart))
            lineStart = lineStart.previous();
    m_document.setCursorLine(m_textView->lineNumber(c.block()));
    m_document.setCursorColumn(int(toText(c.position()) - toText(lineStart.position()) + 1));
}

void CodeEditor::restoreSelection() {
    const EditorDocument::Selection stored = m_document.selection();
    const qsizetype length = toText(m_textView->document()->characterCount() - 1);
    const qsizetype position = std::min(stored.location, length);
    const qsizetype selected = std::min(std::max<qsizetype>(length - stored.location, 0), stored.length);
    QTextCursor c = m_textView->textCursor();
    c.setPosition(int(toShown(position)));
    c.setPosition(int(toShown(position + selected)), QTextCursor::KeepAnchor);
    m_textView->setTextCursor(c);
    if (position > 0)
        m_textView->ensureCursorVisible();
    if (m_textView->window()->isVisible())
        m_textView->setFocus(Qt::OtherFocusReason);
}

bool CodeEditor::isFindVisible() const { return m_findBar->isVisible(); }

void CodeEditor::showFind() {
    m_findField->setClearButtonEnabled(true);
    m_findBar->show();
    const QString selected = m_textView->textCursor().selectedText();
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        m_findField->setText(selected);
    m_findField->setFocus(Qt::ShortcutFocusReason);
    m_findField->selectAll();
    highlightMatches();
}

void CodeEditor::hideFind() {
    m_findBar->hide();
    stopSearches();
    m_textView->setFindMarks({}, {});
    m_matchCount = 0;
    m_textView->setFocus(Qt::OtherFocusReason);
}

void CodeEditor::findNext() { find(false); }
void CodeEditor::findPrevious() { find(true); }

const QString& CodeEditor::searchedText() const {
    // A text still loading is shown from its start.
    return m_document.isLoading() ? m_document.firstPart() : m_document.text();
}

QString CodeEditor::needle() const {
    // A needle pasted with line breaks looks for them as the text holds them.
    QString needle = m_findField->text();
    needle.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    needle.replace(u'\r', u'\n');
    needle.replace(QChar::ParagraphSeparator, u'\n');
    return needle;
}

void CodeEditor::stopSearches() {
    m_scan.running = false;
    m_scan.current = false;
    m_seek.active = false;
    m_rescan->stop();
    m_searchTurn->stop();
}

void CodeEditor::find(bool backward) {
    const QString needle = this->needle();
    if (needle.isEmpty())
        return;
    const QString& text = searchedText();
    const QTextCursor caret = m_textView->textCursor();
    const qsizetype start = std::min(toText(caret.selectionStart()), text.size());
    const qsizetype end = std::min(toText(caret.selectionEnd()), text.size());
    // Every match is known: the next one is looked up among them.
    if (m_scan.current && m_scan.needle == needle && m_scan.found.size() <= kMaxMatches) {
        if (m_scan.found.isEmpty())
            return;
        qsizetype at = 0;
        if (backward) {
            const auto it = std::lower_bound(m_scan.found.begin(), m_scan.found.end(), start);
            at = it == m_scan.found.begin() ? m_scan.found.last() : *(it - 1);
        } else {
            const auto it = std::lower_bound(m_scan.found.begin(), m_scan.found.end(), end);
            at = it == m_scan.found.end() ? m_scan.found.first() : *it;
        }
        m_seek.active = false;
        m_textView->setTextCursor(shownRange(at, needle.size()));
        m_textView->ensureCursorVisible();
        return;
    }
    // Otherwise the text is looked through from the caret on, around the
    // end, a slice at a time.
    m_seek.active = true;
    m_seek.backward = backward;
    m_seek.needle = needle;
    if (backward)
        m_seek.ranges = {{0, start}, {start, text.size()}};
    else
        m_seek.ranges = {{end, text.size()}, {0, end}};
    seekStep();
}

namespace {

// The characters of a text searched in one go.
constexpr qsizetype kSlice = 64 * 1024;
// The time a turn of the event loop gives a search.
constexpr qint64 kTurnNs = 8 * 1000 * 1000;

// The first (or, `backward`, the last) match of `needle` that starts in
// [from, to) of `text`, ignoring case. A match ends where a character does:
// "e" is not found in an "e" with an accent written after it.
qsizetype matchIn(QStringView text, QStringView needle, qsizetype from, qsizetype to, bool backward) {
    const qsizetype end = std::min(text.size(), to + needle.size() - 1);
    if (end - from < needle.size())
        return -1;
    const QStringView slice = text.sliced(from, end - from);
    const bool endsWithMark = needle.back().isMark();
    for (qsizetype at = backward ? slice.lastIndexOf(needle, -1, Qt::CaseInsensitive)
                                 : slice.indexOf(needle, 0, Qt::CaseInsensitive);
         at >= 0;) {
        const qsizetype after = from + at + needle.size();
        if (endsWithMark || after >= text.size() || !text[after].isMark())
            return from + at;
        if (backward && at == 0)
            return -1;
        at = backward ? slice.lastIndexOf(needle, at - 1, Qt::CaseInsensitive)
                      : slice.indexOf(needle, at + 1, Qt::CaseInsensitive);
    }
    return -1;
}

} // namespace

void CodeEditor::seekStep() {
    if (!m_seek.active)
        return;
    const QString& text = searchedText();
    QElapsedTimer turn;
    turn.start();
    while (!m_seek.ranges.isEmpty()) {
        auto& [from, to] = m_seek.ranges.first();
        to = std::min(to, text.size());
        from = std::min(from, to);
        if (from >= to) {
            m_seek.ranges.removeFirst();
            continue;
        }
        const qsizetype sliceFrom = m_seek.backward ? std::max(from, to - kSlice) : from;
        const qsizetype sliceTo = m_seek.backward ? to : std::min(to, from + kSlice);
        const qsizetype at = matchIn(text, m_seek.needle, sliceFrom, sliceTo, m_seek.backward);
        if (at >= 0) {
            m_seek.active = false;
            m_textView->setTextCursor(shownRange(at, m_seek.needle.size()));
            m_textView->ensureCursorVisible();
            return;
        }
        (m_seek.backward ? to : from) = m_seek.backward ? sliceFrom : sliceTo;
        if (turn.nsecsElapsed() > kTurnNs) {
            m_searchTurn->start();
            return;
        }
    }
    m_seek.active = false;
}

void CodeEditor::highlightMatches() {
    const QString needle = m_findBar->isVisible() ? this->needle() : QString();
    m_rescan->stop();
    m_scan = Scan{needle, 0, {}, !needle.isEmpty(), false};
    // A search for the next match of another needle is over.
    if (m_seek.active && m_seek.needle != needle)
        m_seek.active = false;
    if (needle.isEmpty()) {
        showMatches();
        return;
    }
    scanStep();
}

void CodeEditor::scanStep() {
    if (m_scan.running) {
        const QString& text = searchedText();
        QElapsedTimer turn;
        turn.start();
        while (m_scan.next < text.size() && m_scan.found.size() <= kMaxMatches) {
            const qsizetype to = std::min(text.size(), m_scan.next + kSlice);
            qsizetype at = matchIn(text, m_scan.needle, m_scan.next, to, false);
            if (at < 0) {
                m_scan.next = to;
            } else {
                m_scan.found.append(at);
                m_scan.next = at + m_scan.needle.size();
            }
            if (turn.nsecsElapsed() > kTurnNs)
                break;
        }
        if (m_scan.next >= text.size() || m_scan.found.size() > kMaxMatches) {
            m_scan.running = false;
            m_scan.current = true;
            showMatches();
        } else {
            // What is found so far replaces the marks of the needle before.
            if (!m_scan.shown || m_scan.found.size() != m_matchCount)
                showMatches();
            m_searchTurn->start();
        }
    }
    seekStep();
}

void CodeEditor::showMatches() {
    m_scan.shown = true;
    // One more than is marked is looked for, to tell that there are more.
    const bool more = m_scan.found.size() > kMaxMatches;
    m_matchCount = int(std::min<qsizetype>(m_scan.found.size(), kMaxMatches));
    // No count is given until the whole text is searched.
    const QString count = m_scan.needle.isEmpty() || m_scan.running ? QString()
                          : more                                    ? tr("More than %1 matches").arg(kMaxMatches)
                          : m_matchCount == 1                       ? tr("1 match")
                                                                    : tr("%1 matches").arg(m_matchCount);
    m_findCount->setText(count);
    // Read out as what it says, not as the label's role alone.
    m_findCount->setAccessibleName(count.isEmpty() ? tr("Matches") : count);
    markVisibleMatches();
}

void CodeEditor::markVisibleMatches() {
    if (m_scan.needle.isEmpty()) {
        m_textView->setFindMarks({}, {});
        return;
    }
    // Between an edit and the search after it the marks follow the text
    // themselves; the positions found before are no longer the text's.
    if (!m_scan.running && !m_scan.current)
        return;
    // Only the matches on screen are marked, anew as the view scrolls: a
    // mark is a cursor the text moves on each edit, and a file can hold
    // thousands.
    QList<QTextCursor> marks;
    const qsizetype marked = std::min<qsizetype>(m_scan.found.size(), kMaxMatches);
    const auto [first, last] = m_textView->visibleBlocks();
    m_markedTop = first.blockNumber();
    if (marked > 0) {
        const qsizetype from = toText(first.position()) - m_scan.needle.size() + 1;
        const qsizetype to = toText(last.position() + last.length());
        const auto begin = m_scan.found.begin();
        for (auto it = std::lower_bound(begin, begin + marked, from); it != begin + marked && *it < to; ++it)
            marks.append(shownRange(*it, m_scan.needle.size()));
    }
    m_textView->setFindMarks(std::move(marks), findMarkColour(m_dark));
}

void CodeEditor::followEdit() {
    // Where a search for the next match stood is gone.
    m_seek.active = false;
    if (!m_findBar->isVisible() || m_scan.needle.isEmpty())
        return;
    // The marks are cursors of the shown text and move with it, but one
    // typed into or beside now covers other text: only those still over the
    // needle stay until the text is searched again.
    const QString& text = searchedText();
    const QList<QTextCursor>& marks = m_textView->findMarks();
    QList<QTextCursor> kept;
    for (const QTextCursor& mark : marks) {
        const qsizetype from = toText(mark.selectionStart());
        const qsizetype to = toText(mark.selectionEnd());
        if (to - from == m_scan.needle.size() && to <= text.size() &&
            QStringView(text).sliced(from, to - from).compare(m_scan.needle, Qt::CaseInsensitive) == 0)
            kept.append(mark);
    }
    if (kept.size() != marks.size())
        m_textView->setFindMarks(std::move(kept), findMarkColour(m_dark));
    m_matchCount = int(kept.size());
    // Counted again with the search.
    m_findCount->clear();
    m_findCount->setAccessibleName(tr("Matches"));
    m_scan.running = false;
    m_scan.current = false;
    m_rescan->start();
}

bool CodeEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_textView->viewport() && event->type() == QEvent::Resize && m_findBar->isVisible())
        markVisibleMatches();
    if (watched == m_findField && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            find(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hideFind();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kestro
