// The chat's scrolling lists and code show the slim bar, whose handle stands
// out at 3:1 from what it lies on in the pane's scheme (a pane may be dark
// in a light window) and follows that scheme when it changes.
#include "chat/engine/ChatCommand.h"
#include "chat/views/CodeCard.h"
#include "chat/views/CommandList.h"
#include "kit/WindowAppearance.h"
#include "platform/ColorMath.h"

#include "support/WindowWaits.h"

#include <QHash>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace kestro {
namespace {

// The bar's track (its most common pixel, as the window shows it) and its
// handle (the pixel farthest from that).
std::pair<QColor, QColor> trackAndHandle(QScrollBar* bar) {
    QWidget* window = bar->window();
    const QImage image = window->grab(QRect(bar->mapTo(window, QPoint(0, 0)), bar->size()))
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb track = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            track = it.key();
        }
    QRgb handle = track;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (ColorMath::contrast(QColor(it.key()), QColor(track)) > ColorMath::contrast(QColor(handle), QColor(track)))
            handle = it.key();
    return {QColor(track), QColor(handle)};
}

TEST(ChatScrollBars, SlimWithAHandleThatStandsOutInEitherScheme) {
    QWidget window;
    window.resize(220, 520);
    // The pane paints its background in its own scheme, as a chat view does.
    auto* pane = new QWidget(&window);
    pane->setGeometry(window.rect());
    pane->setAutoFillBackground(true);

    // The palette in a narrow column, long enough to scroll.
    QList<ChatCommand> many;
    for (int i = 0; i < 60; ++i)
        many.append({QStringLiteral("cmd%1").arg(i), "A command", "", {}, ChatCommand::Prompt{}});
    auto* list = new CommandList([](const ChatCommand&) {}, pane);
    list->setGeometry(10, 10, 180, 300);
    list->setMatches(many, 0);
    // A code line wider than its card.
    auto* card = new CodeCard(QStringLiteral("sh"), QStringLiteral("echo ") + QString(200, u'x'), pane);
    card->setGeometry(10, 330, 180, card->sizeHint().height());

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark pane in a light window" : "light pane in a dark window");
        WindowAppearance::setWindowAppearance(&window, !dark);
        pane->setPalette(WindowAppearance::palette(dark));
        window.show();
        ASSERT_TRUE(test::waitExposed(&window));
        card->setGeometry(10, 330, 180, card->sizeHint().height());
        QScrollArea* code = card->findChild<QScrollArea*>();
        ASSERT_TRUE(code);
        for (QScrollBar* bar : {list->scrollArea()->verticalScrollBar(), code->horizontalScrollBar()}) {
            ASSERT_TRUE(bar->isVisible());
            ASSERT_GT(bar->maximum(), 0);
            EXPECT_LE(bar->orientation() == Qt::Vertical ? bar->width() : bar->height(), 11);
            const auto [track, handle] = trackAndHandle(bar);
            EXPECT_GE(ColorMath::contrast(track, handle), 3.0)
                << bar->orientation() << " track " << track.name().toStdString() << " handle "
                << handle.name().toStdString();
            // Light on dark, dark on light.
            EXPECT_EQ(handle.lightness() > track.lightness(), dark);
        }
    }
}

} // namespace
} // namespace kestro
