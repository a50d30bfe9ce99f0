/*
 * Draws a question flow as a card: a header, scrolling rows for the options and a free answer, and
 * a footer where a submit button is needed. The flow holds the state: hovering, clicking and
 * typing write to it, and its `changed` signal comes back, upon which the card rebuilds its
 * content or updates it in place. Outcomes of choosing and advancing go through `act`, which sends
 * finished answers to the chat. The card itself paints the highlight band behind the rows, and can
 * fold to one line when room is short.
 */
#include "chat/views/ChatQuestionCard.h"

#include "chat/ChatDraft.h"
#include "chat/views/ChatCardButton.h"
#include "chat/views/ChatCardLabel.h"
#include "chat/views/ChatCardFrame.h"
#include "chat/views/ChatContext.h"
#include "chat/views/CardKeyRouter.h"
#include "chat/views/ChatRowHighlight.h"
#include "chat/views/ChatStyle.h"
#include "kit/ContinuousCorners.h"
#include "kit/PlainToolTip.h"
#include "kit/SlimScrollBar.h"
#include "kit/SpringValue.h"
#include "platform/Appearance.h"
#include "platform/ColorMath.h"
#include "platform/KeyNames.h"
#include "platform/Symbols.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kestro {

namespace {

// The most the question and its rows take before they scroll, and the
// least they keep where the pane is short.
constexpr double kMostRowsHeight = 360;
// Both heights are for scale 1 and are scaled where they are used.
constexpr double kLeastRowsHeight = 48;
// The card's padding on every side.
constexpr double kCardPadding = 14;

// The fill of a row: `alpha` of the tint or of the quaternary shade.
void paintQuestionRowFill(QPainter& p, const QWidget* w, const QRectF& rect, bool on, double alpha) {
    // The painter's state is put back at the end, since the callers go on drawing with the same
    // painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A picked row has a fixed strength of tint; `alpha` counts just for a row that isn't picked.
    p.setBrush(on ? ChatStyle::withAlpha(ChatStyle::tint(w), 0.16) : ChatStyle::withAlpha(ChatStyle::quaternary(w), alpha));
    ContinuousCorners::draw(p, rect, ChatStyle::length(11, ChatContext::scaleOf(w)));
    p.restore();
}

// The fill a row's text stands on, for contrast: a picked row's tint
// with the highlight's over it; another row's fill over the highlight's
// tint, which shows through it while the row is highlighted (the harder
// of its two grounds).
QColor questionRowUnder(const QWidget* w, bool on, double alpha) {
    // The sum of the picked fill's 0.16 and the highlight's 0.2. Laid over each other they would
    // cover about 0.33, so the text is measured against a slightly stronger ground.
    if (on)
        return ChatStyle::withAlpha(ChatStyle::tint(w), 0.36);
    const QColor highlighted = ChatCardFrame::onGlass(ChatStyle::withAlpha(ChatStyle::tint(w), 0.2), w);
    // Both translucent layers are flattened into one colour, in the order they are painted.
    return ColorMath::over(ChatStyle::withAlpha(ChatStyle::quaternary(w), alpha), highlighted);
}

// The closed "Other…" row.
class QuestionOtherRow : public QAbstractButton {
public:
    explicit QuestionOtherRow(QWidget* parent) : QAbstractButton(parent) {
        // Translated in the card's context, as this class has no Q_OBJECT and so no context of its
        // own.
        setText(ChatQuestionCard::tr("Other…"));
        setAccessibleName(ChatQuestionCard::tr("Other…"));
        setAttribute(Qt::WA_Hover);
        // A click must not take the keyboard away from where it is.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ChatContext::follow(this, [this] { updateGeometry(); });
    }
    // Stands in for a signal, which a class without Q_OBJECT can't declare. It may be left empty.
    std::function<void()> onHover;

    // One line of text with 9 scaled pixels above and below, as the option rows have around
    // theirs.
    QSize sizeHint() const override {
        const double z = ChatContext::scaleOf(this);
        return QSize(ChatStyle::pixels(160, z),
                     QFontMetrics(ChatStyle::font(13.5, z)).height() + ChatStyle::pixels(18, z));
    }
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        if (onHover)
            onHover();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const double z = ChatContext::scaleOf(this);
        // The 0.35 appears again in the call that chooses the ink. The two must stay equal, or the
        // text's contrast is worked out for a fill that isn't there.
        paintQuestionRowFill(p, this, QRectF(rect()), false, 0.35);
        p.setFont(ChatStyle::font(13.5, z));
        p.setPen(ChatCardFrame::ink(ChatStyle::secondary(this), this, questionRowUnder(this, false, 0.35)));
        p.drawText(QRectF(rect()).adjusted(ChatStyle::length(12, z), 0, -ChatStyle::length(12, z), 0),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// The header's chip: the item's header on a tinted capsule.
class QuestionHeaderChip : public ChatCardLabel {
public:
    QuestionHeaderChip(const QString& text, QWidget* parent)
        : ChatCardLabel(text, 11, parent, QFont::DemiBold, ChatCardLabel::Shade::tint) {
        ChatContext::follow(this, [this] {
            const double z = ChatContext::scaleOf(this);
            setContentsMargins(ChatStyle::pixels(8, z), ChatStyle::pixels(2.5, z), ChatStyle::pixels(8, z),
                               ChatStyle::pixels(2.5, z));
        });
        // Called once the object is a chip: from the base's constructor a virtual call to `fill`
        // would not reach the override below.
        apply();
    }

protected:
    // The text reads on the capsule's tint.
    std::optional<QColor> fill() const override { return ChatStyle::withAlpha(ChatStyle::tint(this), 0.14); }
    // The inner block ends this painter before the base paints the text, as a widget can have just
    // one active painter at a time.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(*fill());
            // A radius of half the height makes the ends full half circles.
            p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }
        ChatCardLabel::paintEvent(event);
    }
};

// The question on one line, cut with an ellipsis where it is longer, for
// the folded card.
class QuestionFoldedLine : public ChatCardLabel {
public:
    QuestionFoldedLine(const QString& question, QWidget* parent)
        : ChatCardLabel(question, 13, parent, QFont::Medium), m_question(question) {
        // The question's length must not widen the card, so the line takes whatever width the
        // header leaves it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The name and the tooltip keep the whole question, since the label's own text may be cut.
        setAccessibleName(question);
        setPlainToolTip(this, question);
    }
    QSize minimumSizeHint() const override { return QSize(0, ChatCardLabel::minimumSizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        ChatCardLabel::resizeEvent(event);
        elide();
    }
    void changeEvent(QEvent* event) override {
        ChatCardLabel::changeEvent(event);
        // In another font the same width holds another number of letters.
        if (event->type() == QEvent::FontChange)
            elide();
    }

private:
    // Cuts from `m_question` and not from the label's text, so that a line made wider gets its
    // words back. Setting just a changed text avoids needless layout passes, which could resize
    // the line again.
    void elide() {
        const QString shown = fontMetrics().elidedText(m_question, Qt::ElideRight, contentsRect().width());
        if (text() != shown)
            setText(shown);
    }
    QString m_question;
};

// An option for screen readers: a radio button where one is picked, a
// check box where several may be; checked while picked. Pressing it picks
// it as a click does.
class OptionAccessible : public QAccessibleWidget {
public:
    explicit OptionAccessible(OptionButton* option)
        : QAccessibleWidget(option, option->isMultiSelect() ? QAccessible::CheckBox : QAccessible::RadioButton) {}
    // The cast holds because the factory below makes this interface for option buttons and no
    // other class.
    OptionButton* option() const { return static_cast<OptionButton*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return option()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = option()->isOn();
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    // Goes through `click`, so the flow hears of it by the same signal as from the mouse. Changing
    // the checked state here would leave the flow behind.
    void doAction(const QString& action) override {
        if (action == pressAction())
            option()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// Qt asks with the class name as the meta-object gives it, so the namespace belongs in the
// comparison. Null leaves the object to other factories or to Qt's own interface.
QAccessibleInterface* optionAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("kestro::OptionButton") && object && object->isWidgetType())
        return new OptionAccessible(static_cast<OptionButton*>(object));
    return nullptr;
}

} // namespace

// --- OptionButton

OptionButton::OptionButton(int number, ChatQuestion::Option option, bool multiSelect, QWidget* parent)
    : QAbstractButton(parent), m_number(number), m_option(std::move(option)), m_multiSelect(multiSelect) {
    // A static local runs its initialiser once, so the factory is installed with the first button
    // and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(optionAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleName(m_option.label);
    setAccessibleDescription(m_option.detail.value_or(QString()));
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ChatContext::follow(this, [this] {
        // The scale changes both the wrapped height and the drawing, hence a new layout and a
        // repaint.
        updateGeometry();
        update();
    });
}

// The picked state is pushed in by the card's `showState` from the flow; the button doesn't decide
// it.
void OptionButton::setOn(bool on) {
    m_on = on;
    // Screen readers hear the picked state; a click never flips it itself.
    setChecked(on);
    update();
}

// The left edge is a margin of 12, a badge column of 16 and a gap of 10. At scale 1 a row 240 wide
// leaves 240 - 38 - 12 = 190 for the text. The height stays 0, as the callers use just the
// position and the width.
QRectF OptionButton::textRect(double width) const {
    const double z = ChatContext::scaleOf(this);
    const double left = ChatStyle::length(12 + 16 + 10, z);
    return QRectF(left, ChatStyle::length(9, z), std::max(1.0, width - left - ChatStyle::length(12, z)), 0);
}

// Measures with the fonts, the text width and the gaps that `paintEvent` draws with. Change them
// together, or the text no longer fits its row.
int OptionButton::heightForWidth(int width) const {
    const double z = ChatContext::scaleOf(this);
    const QRectF text = textRect(width);
    const QFontMetricsF label(ChatStyle::font(13.5, z, QFont::Medium));
    // The huge height lets the text wrap over as many lines as it needs.
    double height = label.boundingRect(QRectF(0, 0, text.width(), 1e6), Qt::TextWordWrap, m_option.label).height();
    if (m_option.detail && !m_option.detail->isEmpty()) {
        const QFontMetricsF detail(ChatStyle::font(12, z));
        height += ChatStyle::length(2, z) +
                  detail.boundingRect(QRectF(0, 0, text.width(), 1e6), Qt::TextWordWrap, *m_option.detail).height();
    }
    // 18 is the 9 above the text, which `textRect` gives as its top, and 9 below. Rounding up
    // keeps a fraction of a pixel from cutting the last line.
    return qCeil(height + ChatStyle::length(18, z));
}

QSize OptionButton::sizeHint() const {
    // A narrower button is measured as if it were 240 scaled pixels wide, so a cramped moment
    // doesn't ask for a very tall row.
    const int w = std::max(width(), ChatStyle::pixels(240, ChatContext::scaleOf(this)));
    return QSize(w, heightForWidth(w));
}

// No least width, so the card can shrink as far as the pane does; the height is the wrapped one,
// for 100 pixels or more.
QSize OptionButton::minimumSizeHint() const { return QSize(0, heightForWidth(std::max(width(), 100))); }

void OptionButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    Q_EMIT hovered();
}

void OptionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double z = ChatContext::scaleOf(this);
    // The picked state and the 0.5 go unchanged into `questionRowUnder` on the next line, so that
    // the inks fit the fill painted here.
    paintQuestionRowFill(p, this, QRectF(rect()), m_on, 0.5);
    const QColor under = questionRowUnder(this, m_on, 0.5);
    const QRectF text = textRect(width());
    const QFont labelFont = ChatStyle::font(13.5, z, QFont::Medium);
    const QFontMetricsF lm(labelFont);
    // The badge sits on the label's first baseline.
    const double badgeLeft = ChatStyle::length(12, z);
    const double badgeWidth = ChatStyle::length(16, z);
    if (m_multiSelect) {
        const double side = ChatStyle::length(13, z);
        // Centred in the badge column and on the label's first line: at scale 1 a box of 13 in a
        // column of 16 starts 1.5 in.
        const QRectF box(badgeLeft + (badgeWidth - side) / 2, text.top() + (lm.height() - side) / 2, side, side);
        Symbols::paint(p, box, m_on ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                       ChatCardFrame::ink(m_on ? ChatStyle::tint(this) : ChatStyle::tertiary(this), this, under));
    } else {
        QFont badge = ChatStyle::font(12, z, QFont::Medium);
        p.setFont(badge);
        p.setPen(ChatCardFrame::ink(ChatStyle::secondary(this), this, under));
        // The number's font is smaller than the label's, so the two line up by baseline; equal
        // tops would set the number too high.
        const double baseline = text.top() + lm.ascent();
        const QString number = QString::number(m_number);
        const double w = QFontMetricsF(badge).horizontalAdvance(number);
        p.drawText(QPointF(badgeLeft + (badgeWidth - w) / 2, baseline), number);
    }
    p.setFont(labelFont);
    p.setPen(ChatCardFrame::ink(ChatStyle::primary(this), this, under));
    // The wrapped label's height decides where the detail below it starts.
    const QRectF labelRect = lm.boundingRect(QRectF(text.left(), text.top(), text.width(), 1e6), Qt::TextWordWrap,
                                             m_option.label);
    p.drawText(QRectF(text.left(), text.top(), text.width(), labelRect.height()), Qt::TextWordWrap, m_option.label);
    if (m_option.detail && !m_option.detail->isEmpty()) {
        const QFont detailFont = ChatStyle::font(12, z);
        p.setFont(detailFont);
        p.setPen(ChatCardFrame::ink(ChatStyle::secondary(this), this, under));
        p.drawText(QRectF(text.left(), text.top() + labelRect.height() + ChatStyle::length(2, z), text.width(), 1e6),
                   Qt::TextWordWrap, *m_option.detail);
    }
}

// --- ChatQuestionCard

ChatQuestionCard::ChatQuestionCard(ChatQuestionFlow& flow, std::shared_ptr<ChatDraftPeer> chat, ChatDraft& draft,
                                   std::function<void()> focusComposer, QWidget* parent)
    : ChatCardFrame(kCardPadding, kCardPadding, parent), m_flow(&flow), m_chat(std::move(chat)), m_draft(&draft),
      m_focusComposer(std::move(focusComposer)) {
    m_column = new QVBoxLayout(this);
    // One spring for the band's top and one for its height, so it can glide between rows of
    // different heights.
    m_highlightTop = new SpringValue(this, 0.12);
    m_highlightHeight = new SpringValue(this, 0.12);
    m_keys = new CardKeyRouter(this, m_chat, draft, ChatKeyTarget::Question, m_focusComposer);
    // The step, the open field and the answered state decide which widgets there are, so a change
    // in one of them rebuilds. Picks, highlights and typed text keep the widgets, which leaves the
    // cursor in the field undisturbed.
    connect(&flow, &ChatQuestionFlow::changed, this, [this] {
        if (m_flow && (m_flow->step() != m_builtStep || m_flow->showsOther() != m_builtOther ||
                       m_flow->isAnswered() != m_builtAnswered))
            rebuild();
        else
            showState();
    });
    // Follows focus for the whole application, since the field is made anew by a rebuild and a
    // connection to one field would be lost with it. The router learns whether keys are text for
    // the field or commands for the card.
    m_focusFollow = connect(qApp, &QApplication::focusChanged, this, [this] {
        m_keys->setTyping(m_flow && m_flow->showsOther() && m_otherField && m_otherField->hasFocus());
    });
    // Spacing and fonts take the scale as the content is built, so a new scale builds it again.
    ChatContext::follow(this, [this] {
        applyPadding();
        if (m_content)
            rebuild();
    });
    rebuild();
}

ChatQuestionCard::~ChatQuestionCard() {
    // The focus leaving the card's fields as they go (after its members)
    // must not be followed into those members.
    disconnect(m_focusFollow);
}

// A single question has no counter, and the header leaves the label out for the empty text. The
// step counts from 0, so step 1 of three items reads "2 of 3".
QString ChatQuestionCard::stepText() const {
    if (!m_flow || m_flow->question().items.size() < 2)
        return {};
    return QString::number(m_flow->step() + 1) + tr(" of ") + QString::number(m_flow->question().items.size());
}

// An outcome of another kind sends nothing to the chat.
void ChatQuestionCard::act(const ChatQuestionOutcome& outcome) {
    if (outcome.kind == ChatQuestionOutcome::Kind::Answered && m_flow)
        m_chat->answer(m_flow->question(), outcome.answers);
}

// Replaces the whole content. What is needed of the old one, its focus and its step, is read
// first; then it is dropped and the new one is built and fitted, and at the end the highlight is
// placed.
void ChatQuestionCard::rebuild() {
    if (!m_flow)
        return;
    const bool fieldHadFocus = m_otherField && m_otherField->hasFocus();
    // The fade is for moving from one question to another. A negative step means that nothing was
    // built before, so the first question appears at once.
    const bool newItem = m_builtStep >= 0 && m_builtStep != m_flow->step();
    // Recorded before the widgets go, so a `changed` signal that arrives meanwhile doesn't start a
    // second rebuild.
    m_builtStep = m_flow->step();
    m_builtOther = m_flow->showsOther();
    m_builtAnswered = m_flow->isAnswered();
    dropContent();
    const ChatQuestion::Item* item = m_flow->item();
    // The focused field is gone, so the composer takes the keyboard. If the new content has a
    // field too, that one takes it over shortly after.
    if (fieldHadFocus)
        m_focusComposer();
    // Without an item the card hides and stays empty: the pointers into the content are null by
    // now, which the other methods test for.
    if (!item) {
        setAccessibleName(QString());
        hide();
        return;
    }
    const double z = ChatContext::scaleOf(this);
    m_content = new QWidget(this);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(ChatStyle::pixels(10, z));
    stack->addLayout(buildHeader(*item, z));
    stack->addWidget(buildRows(*item, z));
    // A first height, from a width that may not be final. The viewport's resize fits the rows
    // again once the layout has run.
    fitRows();
    // A single choice is complete with the click itself. Several choices or typed text need a
    // button to say that the answer is finished.
    if (item->multiSelect || m_flow->showsOther())
        stack->addWidget(buildFooter());
    m_column->addWidget(m_content);
    // Decides what shows before the content does.
    showFolded();
    m_content->show();
    setAccessibleName(tr("Claude is asking: ") + item->question);
    if (newItem && !Appearance::shared().reduceMotion())
        fadeIn(m_content);
    // The highlight starts where it is, once the rows are laid out; the
    // question stays in view unless the field just opened.
    const bool reveal = m_flow->showsOther();
    showState(reveal);
    // Runs once control is back in the event loop. With `this` as its context the call is dropped
    // if the card is gone by then.
    QTimer::singleShot(0, this, [this, reveal] { moveHighlight(false, reveal); });
}

// Clears the pointers at once although the widgets live on for a moment, since null is how the
// other methods know that a part isn't there.
void ChatQuestionCard::dropContent() {
    if (m_content) {
        // Not deleted at once: a key in its field may still be on its way.
        m_content->hide();
        // Taken out of the layout now, so that the old content doesn't share the room with the new
        // until it is deleted.
        m_column->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = nullptr;
    m_question = m_step = m_foldedLine = nullptr;
    m_header = nullptr;
    m_footer = nullptr;
    m_rows = nullptr;
    m_rowsScroll = nullptr;
    m_options.clear();
    m_otherButton = nullptr;
    m_otherField = nullptr;
    m_submit = nullptr;
}

QHBoxLayout* ChatQuestionCard::buildHeader(const ChatQuestion::Item& item, double z) {
    auto* header = new QHBoxLayout();
    m_header = header;
    header->setSpacing(ChatStyle::pixels(8, z));
    if (item.header && !item.header->isEmpty())
        header->addWidget(new QuestionHeaderChip(*item.header, m_content));
    // Shown while the card is folded, in the room the stretch holds else.
    m_foldedLine = new QuestionFoldedLine(item.question, m_content);
    // Starts hidden; `showFolded` decides when it shows.
    m_foldedLine->hide();
    header->addWidget(m_foldedLine, 1);
    // Must come directly after the folded line: `showFolded` finds it at the line's index plus
    // one.
    header->addStretch(1);
    if (const QString step = stepText(); !step.isEmpty()) {
        m_step = new ChatCardLabel(step, 11, m_content, QFont::Normal, ChatCardLabel::Shade::tertiary);
        header->addWidget(m_step);
    }
    return header;
}

QScrollArea* ChatQuestionCard::buildRows(const ChatQuestion::Item& item, double z) {
    // The question and many options scroll within the card, so the
    // composer stays in reach however short the pane.
    m_rowsScroll = new QScrollArea(m_content);
    m_rowsScroll->setFrameShape(QFrame::NoFrame);
    m_rowsScroll->setWidgetResizable(true);
    m_rowsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SlimScrollBar::apply(m_rowsScroll->verticalScrollBar());
    m_rowsScroll->setAutoFillBackground(false);
    m_rowsScroll->viewport()->setAutoFillBackground(false);
    m_rowsScroll->setFocusPolicy(Qt::NoFocus);
    m_rowsScroll->setAccessibleName(tr("Options"));
    // The rows wrap to the viewport's width, so its resizes bring a new fit.
    m_rowsScroll->viewport()->installEventFilter(this);
    // The highlight band is painted by the card and not by the rows, so the card has to repaint
    // for the band to scroll along with them.
    connect(m_rowsScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    m_rows = new QWidget;
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(ChatStyle::pixels(6, z));
    m_question = new ChatCardLabel(item.question, 14.5, m_rows, QFont::DemiBold);
    m_question->setWordWrap(true);
    // A click on the question gives the card the keyboard.
    m_question->installEventFilter(this);
    rows->addWidget(m_question);
    rows->addSpacing(ChatStyle::pixels(4, z));
    for (int i = 0; i < item.options.size(); ++i) {
        // The numbers shown start at 1, the flow's highlight at 0.
        auto* button = new OptionButton(i + 1, item.options[i], item.multiSelect, m_rows);
        connect(button, &OptionButton::hovered, this, [this, i] {
            // Hovering the row that is already highlighted changes nothing.
            if (m_flow && m_flow->highlight() != i)
                m_flow->setHighlight(i);
        });
        // The label is copied into the handler, since `item` is a reference that needn't last
        // until the click.
        connect(button, &QAbstractButton::clicked, this, [this, i, label = item.options[i].label] {
            if (!m_flow)
                return;
            // Comes before choosing, which may move the flow on to another question where `i`
            // would mean a different row.
            m_flow->setHighlight(i);
            act(m_flow->choose(label));
        });
        rows->addWidget(button);
        m_options.append(button);
    }
    // Exactly one of the two is added, after the options. Its index is therefore the number of
    // options, which `rowWidget` and `highlightedIndex` count on.
    rows->addWidget(m_flow->showsOther() ? buildOtherField(z) : buildOtherRow());
    m_rowsScroll->setWidget(m_rows);
    // Comes after `setWidget`, which turns the fill on.
    m_rows->setAutoFillBackground(false);
    return m_rowsScroll;
}

QWidget* ChatQuestionCard::buildOtherRow() {
    // Looked up in the flow's rows when needed, so no stored index can go out of date.
    const auto otherIndex = [this] {
        const QList<ChatQuestionFlow::Row> all = m_flow->rows();
        return int(all.indexOf(ChatQuestionFlow::Row::otherRow()));
    };
    auto* other = new QuestionOtherRow(m_rows);
    other->onHover = [this, otherIndex] {
        if (m_flow && m_flow->highlight() != otherIndex())
            m_flow->setHighlight(otherIndex());
    };
    connect(other, &QAbstractButton::clicked, this, [this, otherIndex] {
        if (!m_flow)
            return;
        m_flow->setHighlight(otherIndex());
        // Handled as the Return key on this row, so that the mouse and the keyboard have the same
        // effect.
        m_flow->handle(ChatKey::enter());
    });
    m_otherButton = other;
    return other;
}

QWidget* ChatQuestionCard::buildOtherField(double z) {
    m_otherField = new QPlainTextEdit(m_rows);
    m_otherField->setPlaceholderText(tr("Your answer"));
    m_otherField->setAccessibleName(tr("Your answer"));
    // Filled before `textChanged` is connected, so the flow's own text isn't written back to it.
    m_otherField->setPlainText(m_flow->other());
    m_otherField->setFrameShape(QFrame::NoFrame);
    // Tab leaves the field instead of typing a tab character.
    m_otherField->setTabChangesFocus(true);
    m_otherField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The field is the highlighted row while it is typed in.
    SlimScrollBar::apply(m_otherField->verticalScrollBar(), [](const QWidget* view) {
        return ChatCardFrame::onGlass(ChatStyle::withAlpha(ChatStyle::tint(view), 0.2), view);
    });
    m_otherField->setFont(ChatStyle::font(13.5, z));
    m_otherField->viewport()->setAutoFillBackground(false);
    QPalette p = m_otherField->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, ChatStyle::primary(this));
    p.setColor(QPalette::PlaceholderText, ChatCardFrame::ink(ChatStyle::tertiary(this), this));
    m_otherField->setPalette(p);
    m_otherField->setContentsMargins(ChatStyle::pixels(12, z), ChatStyle::pixels(9, z), ChatStyle::pixels(12, z),
                                     ChatStyle::pixels(9, z));
    // Typing goes on after the text that was already there.
    m_otherField->moveCursor(QTextCursor::End);
    // For Return, which submits, and for the field's resizes, which change the height of the rows.
    m_otherField->installEventFilter(this);
    // With a line spacing of 18, a document margin of 4 and 9 of margin above and below, one line
    // is 18 + 8 + 18 = 44 high. Ten lines count as four and give 98, and the rest scrolls.
    const auto fit = [this] {
        // One to four lines.
        const int lines = std::clamp(int(m_otherField->document()->size().height()), 1, 4);
        const QMargins m = m_otherField->contentsMargins();
        m_otherField->setFixedHeight(lines * m_otherField->fontMetrics().lineSpacing() +
                                     int(2 * m_otherField->document()->documentMargin()) + m.top() + m.bottom());
    };
    // The flow gets the text as it is typed, so a rebuild can fill the new field with it.
    connect(m_otherField, &QPlainTextEdit::textChanged, this, [this, fit] {
        if (m_flow)
            m_flow->setOther(m_otherField->toPlainText());
        fit();
    });
    fit();
    // The field takes the keyboard as it opens.
    QTimer::singleShot(0, m_otherField, [field = m_otherField] { field->setFocus(Qt::OtherFocusReason); });
    return m_otherField;
}

QWidget* ChatQuestionCard::buildFooter() {
    m_footer = new QWidget(m_content);
    auto* footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->addWidget(new ChatCardLabel(KeyNames::visible(tr("↑↓ to move, Return to pick")), 11, m_footer,
                                        QFont::Normal, ChatCardLabel::Shade::tertiary));
    footer->addStretch(1);
    // Steps count from 0: with three items, step 1 is below 2 and reads "Next", and step 2 reads
    // "Submit".
    const bool last = m_flow->step() >= m_flow->question().items.size() - 1;
    m_submit = new ChatCardButton(last ? tr("Submit") : tr("Next"), m_footer);
    m_submit->setProminent(true);
    connect(m_submit, &QAbstractButton::clicked, this, [this] {
        if (m_flow)
            act(m_flow->advance());
    });
    footer->addWidget(m_submit);
    return m_footer;
}

// Switches between the whole card and the single line by showing and hiding parts of the same
// content, so nothing typed or picked is lost.
void ChatQuestionCard::showFolded() {
    if (!m_content)
        return;
    const bool folded = isFolded();
    // The keyboard moves to the composer before the rows are hidden, as a hidden field can't keep
    // it.
    if (m_otherField && m_otherField->hasFocus() && folded)
        m_focusComposer();
    m_foldedLine->setVisible(folded);
    // The stretch gives its room to the line while it shows.
    m_header->setStretch(m_header->indexOf(m_foldedLine) + 1, folded ? 0 : 1);
    m_rowsScroll->setVisible(!folded);
    if (m_footer)
        m_footer->setVisible(!folded);
    setAccessibleDescription(folded ? tr("Folded for want of room: answer the request below first") : QString());
    // The highlight band isn't painted while folded, so it must appear or go now.
    update();
}

// At scale 1, a header of 20, a footer of 28 and rows of 300 that give way to 60 make a fixed part
// of 28 + 30 + 38 = 96, so the card would be 396 high and at the least 156.
ChatCardFrame::Whole ChatQuestionCard::wholeWhileFolded() const {
    if (!m_content)
        return {};
    // As the card lays out whole: its padding, then the header, the rows
    // and the footer, spaced as rebuild spaces them.
    const double z = ChatContext::scaleOf(this);
    const int spacing = ChatStyle::pixels(10, z);
    int fixed = 2 * ChatStyle::pixels(kCardPadding, z);
    int header = 0;
    // The folded line is passed over because the whole card doesn't show it. The stretch has no
    // widget and is passed over too.
    for (int i = 0; i < m_header->count(); ++i)
        if (const QWidget* w = m_header->itemAt(i)->widget(); w && w != m_foldedLine)
            header = std::max(header, w->sizeHint().height());
    // A header with neither a chip nor a counter takes no height, and no spacing after it.
    if (header > 0)
        fixed += header + spacing;
    if (m_footer)
        fixed += spacing + m_footer->sizeHint().height();
    const Scrolling rows = scrolling();
    return {fixed + rows.natural, fixed + rows.least};
}

// The tallest part of the header row between the card's margins. It goes by size hints, so it can
// be asked before the line has been shown.
int ChatQuestionCard::foldedHeight() const {
    if (!m_content)
        return 0;
    int line = m_foldedLine->sizeHint().height();
    for (int i = 0; i < m_header->count(); ++i)
        if (const QWidget* w = m_header->itemAt(i)->widget(); w && w != m_foldedLine)
            line = std::max(line, w->sizeHint().height());
    const QMargins margins = layout()->contentsMargins();
    return margins.top() + line + margins.bottom();
}

void ChatQuestionCard::fadeIn(QWidget* content) {
    auto* fade = new QGraphicsOpacityEffect(content);
    content->setGraphicsEffect(fade);
    // The animation belongs to the effect, and the effect to the content, so a rebuild in the
    // middle of a fade takes both along.
    auto* animation = new QPropertyAnimation(fade, "opacity", fade);
    animation->setDuration(160);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The effect comes off at the end, since content under an effect is drawn by way of an
    // offscreen picture.
    connect(animation, &QPropertyAnimation::finished, content, [content] { content->setGraphicsEffect(nullptr); });
    animation->start();
}

ChatCardFrame::Scrolling ChatQuestionCard::scrolling() const {
    if (!m_rowsScroll)
        return {};
    const double z = ChatContext::scaleOf(this);
    // Folded, the rows have no width of their own: the card's, inside its
    // padding.
    const int width = std::max(1, m_rowsScroll->isVisibleTo(this) ? m_rowsScroll->viewport()->width()
                                                                   : this->width() - 2 * ChatStyle::pixels(kCardPadding, z));
    QLayout* rows = m_rows->layout();
    // Counts the question and the options with their lines wrapped at this width.
    const int all = rows->totalHeightForWidth(width);
    const int natural = std::min(all, ChatStyle::pixels(kMostRowsHeight, z));
    // At the least, room for one option whole, which the wheel and the
    // keys scroll to.
    int least = ChatStyle::pixels(kLeastRowsHeight, z);
    // An option over several lines can be taller than the fixed least: at scale 1, a first option
    // 64 high raises it from 48 to 64.
    if (!m_options.isEmpty())
        least = std::max(least, m_options.first()->heightForWidth(width));
    // The least is held to the natural height, so that it can't ask for more than the rows fill.
    return {m_rowsScroll, natural, std::min(natural, least)};
}

void ChatQuestionCard::fitRows() {
    if (!m_rowsScroll)
        return;
    const int height = scrollingHeight(scrolling());
    // Acting just on a changed height ends the loop, as a new height resizes the viewport and
    // leads back here.
    if (m_rowsScroll->height() != height) {
        setScrollingHeight(m_rowsScroll, height);
        // The rows may lie elsewhere now. The band jumps with them, and nothing scrolls, so a
        // resize doesn't move the reader's place.
        moveHighlight(false, false);
    }
}

// Brings the existing widgets in line with the flow. `reveal` says whether the highlighted row may
// be scrolled into view.
void ChatQuestionCard::showState(bool reveal) {
    if (!m_flow)
        return;
    // Options are matched by label, the same value that `choose` is given on a click.
    for (OptionButton* button : m_options)
        button->setOn(m_flow->picked().contains(button->option().label));
    if (m_submit) {
        m_submit->setEnabled(m_flow->canAdvance());
        m_submit->setRinged(m_flow->highlightedRow() == ChatQuestionFlow::Row::submit());
    }
    // While the user types, the flow already has the same text and this is skipped. Setting it
    // anyway would throw the cursor back to the start and clear the undo history.
    if (m_otherField && m_otherField->toPlainText() != m_flow->other())
        m_otherField->setPlainText(m_flow->other());
    moveHighlight(true, reveal);
}

// The options come first, then the closed row or the field in its place. Other indices, such as -1
// for no row, give null.
QWidget* ChatQuestionCard::rowWidget(int row) const {
    if (row >= 0 && row < m_options.size())
        return m_options[row];
    if (row == m_options.size())
        return m_otherButton ? static_cast<QWidget*>(m_otherButton) : static_cast<QWidget*>(m_otherField);
    return nullptr;
}

// In the card's coordinates, where the band is painted. The position includes the scrolling, as
// that moves the rows' widget.
QRectF ChatQuestionCard::highlightRectFor(int row) const {
    QWidget* widget = rowWidget(row);
    if (!widget)
        return {};
    return QRectF(widget->mapTo(this, QPoint(0, 0)), QSizeF(widget->size()));
}

int ChatQuestionCard::highlightedIndex() const {
    if (!m_flow)
        return -1;
    const std::optional<ChatQuestionFlow::Row> row = m_flow->highlightedRow();
    // The Submit row has its ring instead.
    if (!row || row->kind == ChatQuestionFlow::Row::Kind::Submit)
        return -1;
    // The free answer's row comes after the options: with three of them it is 3.
    return row->kind == ChatQuestionFlow::Row::Kind::Option ? row->option : int(m_options.size());
}

void ChatQuestionCard::moveHighlight(bool animated, bool reveal) {
    if (!m_flow)
        return;
    // The row comes into view first, with no more scrolling than it needs.
    if (QWidget* row = rowWidget(highlightedIndex()); row && m_rowsScroll && reveal)
        m_rowsScroll->ensureWidgetVisible(row, 0, 0);
    // Measured after the scrolling above, which moves the rows.
    const QRectF target = highlightRectFor(highlightedIndex());
    if (target.isEmpty()) {
        // A height of 0 stands for no band. The next one then appears in its place at once and
        // doesn't glide in from an old row.
        m_highlightHeight->jumpTo(0);
        update();
        return;
    }
    // Glides just from a band that is showing; otherwise there is no place to start from.
    if (animated && m_highlightHeight->value() > 0) {
        m_highlightTop->setTarget(target.top());
        m_highlightHeight->setTarget(target.height());
    } else {
        m_highlightTop->jumpTo(target.top());
        m_highlightHeight->jumpTo(target.height());
    }
    update();
}

void ChatQuestionCard::paintEvent(QPaintEvent* event) {
    // The frame comes first, so the band lies on it. The rows are child widgets and paint after
    // the card, so their text stays above the band.
    ChatCardFrame::paintEvent(event);
    if (!m_rows || isFolded() || m_highlightHeight->value() <= 0)
        return;
    QPainter p(this);
    // Along the spring while it moves; else on the row as it is laid out now.
    QRectF band = highlightRectFor(highlightedIndex());
    // Just the top and the height follow the springs; left and width are the row's own.
    if (m_highlightTop->isMoving() || m_highlightHeight->isMoving())
        band = QRectF(band.left(), m_highlightTop->value(), band.width(), m_highlightHeight->value());
    if (band.isEmpty())
        return;
    // Only where the rows show.
    p.setClipRect(QRect(m_rowsScroll->viewport()->mapTo(this, QPoint(0, 0)), m_rowsScroll->viewport()->size()));
    chatRowHighlight(p, band, true, false, ChatStyle::length(11, ChatContext::scaleOf(this)), ChatStyle::tint(this));
}

bool ChatQuestionCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_question && event->type() == QEvent::MouseButtonPress) {
        setFocus(Qt::MouseFocusReason);
        // The press isn't consumed, so the label still gets it.
        return false;
    }
    if (watched == m_otherField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return with Shift is left to the field, which starts a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            // Return in the field submits, as the button does.
            if (!key->isAutoRepeat() && m_flow)
                act(m_flow->advance());
            // Consumed for a held key too, so the Return that opened the field neither submits the
            // empty answer nor adds lines to it.
            return true;
        }
    }
    // The field grows with its text, which changes the height of the rows.
    if (watched == m_otherField && event->type() == QEvent::Resize) {
        fitRows();
        // Needed besides `fitRows`, which leaves the band alone when the rows' height stays the
        // same, as at its upper limit.
        moveHighlight(false);
    }
    // The scroll area is tested first, since events can still arrive after the content was
    // dropped.
    if (m_rowsScroll && watched == m_rowsScroll->viewport() && event->type() == QEvent::Resize)
        fitRows();
    return ChatCardFrame::eventFilter(watched, event);
}

} // namespace kestro
