#include "projects/views/HomeLists.h"

#include "projects/views/HomeStyle.h"
#include "projects/views/OnlineCard.h"
#include "projects/views/ProjectRow.h"

#include <QPainter>
#include <QSet>

#include <algorithm>

namespace kestro {

namespace {
constexpr int kHomeListInset = 4;
constexpr int kHomeDividerInset = 62;
} // namespace

OnlineGrid::OnlineGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int OnlineGrid::columnCount(int width) { return std::max(1, (width + kSpacing) / (kMinColumn + kSpacing)); }

int OnlineGrid::columnWidth(int width) {
    const int n = columnCount(width);
    return std::clamp((width - kSpacing * (n - 1)) / n, 1, kMaxColumn);
}

void OnlineGrid::setCards(const QList<OnlineCard*>& cards) {
    m_cards = cards;
    for (OnlineCard* card : cards) {
        card->setParent(this);
        card->show();
    }
    updateGeometry();
    layOut();
}

int OnlineGrid::heightForWidth(int width) const {
    if (m_cards.isEmpty())
        return 0;
    const int n = columnCount(width);
    const int rows = int((m_cards.size() + n - 1) / n);
    return rows * m_cards.first()->sizeHint().height() + (rows - 1) * kSpacing;
}

QSize OnlineGrid::sizeHint() const { return {kMaxColumn, heightForWidth(kMaxColumn * 3)}; }

void OnlineGrid::resizeEvent(QResizeEvent*) { layOut(); }

void OnlineGrid::layOut() {
    const int n = columnCount(width());
    const int w = columnWidth(width());
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        OnlineCard* card = m_cards[i];
        const int h = card->sizeHint().height();
        card->setGeometry(int(i % n) * (w + kSpacing), int(i / n) * (h + kSpacing), w, h);
    }
}

ProjectList::ProjectList(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProjectList::setRows(const QList<ProjectRow*>& shown) {
    const QSet<ProjectRow*> keep(shown.begin(), shown.end());
    for (ProjectRow* row : std::as_const(m_shown))
        if (!keep.contains(row))
            row->hide();
    m_shown = shown;
    setFixedHeight(sizeHint().height());
    layOut();
    // Keyboard order follows the list.
    for (qsizetype i = 1; i < m_shown.size(); ++i)
        setTabOrder(m_shown[i - 1], m_shown[i]);
    update();
}

QSize ProjectList::sizeHint() const {
    return {480, m_shown.isEmpty() ? 0 : int(m_shown.size()) * ProjectRow::kHeight + 2 * kHomeListInset};
}

void ProjectList::resizeEvent(QResizeEvent*) { layOut(); }

void ProjectList::layOut() {
    int y = kHomeListInset;
    for (ProjectRow* row : std::as_const(m_shown)) {
        row->setGeometry(kHomeListInset, y, width() - 2 * kHomeListInset, ProjectRow::kHeight);
        row->show();
        y += ProjectRow::kHeight;
    }
}

void ProjectList::paintEvent(QPaintEvent* event) {
    if (m_shown.isEmpty())
        return;
    QPainter p(this);
    HomeStyle::panel(p, rect(), 14, HomeStyle::white(0.025), HomeStyle::white(0.06));
    QColor divider = HomeStyle::white(0.16 * 0.5);
    const int first = std::max(1, (event->rect().top() - kHomeListInset) / ProjectRow::kHeight);
    const int last = std::min(int(m_shown.size()) - 1, (event->rect().bottom() - kHomeListInset) / ProjectRow::kHeight + 1);
    for (int i = first; i <= last; ++i) {
        const double y = kHomeListInset + i * ProjectRow::kHeight;
        p.fillRect(QRectF(kHomeListInset + kHomeDividerInset, y - 0.5, width() - 2 * kHomeListInset - kHomeDividerInset, 1), divider);
    }
}

} // namespace kestro
