#include "PreviewFiles.h"
#include "files/views/FontPreview.h"
#include "files/views/ImagePreview.h"
#include "files/views/MediaPreview.h"
#include "files/views/PdfPreview.h"
#include "files/views/PreviewLoad.h"
#include "files/views/PreviewWidget.h"
#include "kit/UnavailableView.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QMediaPlayer>
#include <QMutex>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

bool loaded(PreviewWidget& preview, PreviewWidget::Content content) {
    return test::waitFor([&] { return preview.content() == content; }, 20000);
}

} // namespace

TEST(PreviewWidget, EachKindShowsItsPreview) {
    test::TempHome home;
    const QString png = test::writePng(home, "a.png");
    const QString pdf = test::writePdf(home, "b.pdf", 3);
    const QString wav = test::writeWav(home, "c.wav");
    const QString gif = home.file("d.gif");
    QFile::copy(KESTRO_FIXTURES_DIR "/preview/three-frames.gif", gif);
    const QString ttf = home.file("e.ttf");
    ASSERT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ttf));

    PreviewWidget preview(png);
    preview.resize(600, 500);
    preview.show();
    ASSERT_TRUE(loaded(preview, PreviewWidget::Content::image));
    EXPECT_EQ(static_cast<ImagePreview*>(preview.contentView())->frameCount(), 1);

    // An animation keeps its frames and plays while shown.
    preview.setUrl(gif);
    ASSERT_TRUE(loaded(preview, PreviewWidget::Content::image));
    auto* animation = static_cast<ImagePreview*>(preview.contentView());
    EXPECT_EQ(animation->frameCount(), 3);
    EXPECT_TRUE(test::waitFor([&] { return animation->currentFrame() > 0; }));

    // PDF pages render off the main thread once in view.
    QSignalSpy shown(&preview, &PreviewWidget::shown);
    preview.setUrl(pdf);
    ASSERT_TRUE(loaded(preview, PreviewWidget::Content::pdf));
    ASSERT_TRUE(test::waitFor([&] { return shown.count() > 0; }, 20000));
    EXPECT_GE(static_cast<PdfPreview*>(preview.contentView())->renderedPages(), 1);

    preview.setUrl(wav);
    ASSERT_TRUE(loaded(preview, PreviewWidget::Content::media));
    auto* media = static_cast<MediaPreview*>(preview.contentView());
    EXPECT_EQ(media->player()->source(), QUrl::fromLocalFile(wav));
    EXPECT_EQ(media->playButton()->accessibleName(), "Play");

    // A font is read only while its sample shows, and never enters the
    // application's font database: a file of the interface font's family
    // (this one), damaged, would have changed all of the application's text.
    const qsizetype familiesBefore = QFontDatabase::families().size();
    preview.setUrl(ttf);
    ASSERT_TRUE(loaded(preview, PreviewWidget::Content::font));
    auto* font = static_cast<FontPreview*>(preview.contentView());
    ASSERT_TRUE(test::waitFor([&] { return font->isLoaded(); }));
    EXPECT_EQ(font->family(), "DejaVu Sans");
    for (int id = 0; id < 64; ++id)
        EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList()) << id;
    // The capitals' line is drawn.
    const QImage sample = font->grab().toImage();
    int inked = 0;
    for (int x = 28; x < 300; ++x)
        for (int y = 50; y < 90; ++y)
            inked += sample.pixel(x, y) != sample.pixel(5, 5);
    EXPECT_GT(inked, 100);
    preview.hide();
    EXPECT_FALSE(font->isLoaded());
    EXPECT_EQ(QFontDatabase::families().size(), familiesBefore);
}

TEST(PreviewWidget, WhatCannotBePreviewedShowsNameAndSymbolAtOnceThenWhy) {
    test::TempHome home;
    const QString fifo = test::makeFifo(home, "pipe.png");
    const QString locked = home.file("locked.pdf");
    ASSERT_TRUE(QFile::copy(KESTRO_FIXTURES_DIR "/preview/locked.pdf", locked));
    const struct {
        QString path;
        QString why;
    } cases[] = {
        {fifo, "Only a regular file can be previewed."},
        {home.write("broken.pdf", "not a pdf at all"), "This PDF is damaged or in a form that can’t be read."},
        {locked, "This PDF is protected by a password."},
        {home.write("notes.png", "plain text, not a picture"), "This image is damaged or in a format that can’t be shown."},
        // (A file that only looked like a font falls back once it is shown.)
        {home.write("bad.otf", "nope"), "This font is damaged or in a format that can’t be shown."},
        {home.file("missing.mov"), "The file can’t be read."},
    };
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path.toStdString());
        PreviewWidget preview;
        QSignalSpy done(&preview, &PreviewWidget::loaded);
        preview.setUrl(path);
        preview.show();
        // The name shows at once (a FIFO never blocks the window), and
        // nothing is said about it before it has been read.
        auto* placeholder = qobject_cast<UnavailableView*>(preview.contentView());
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->title(), QFileInfo(path).fileName());
        EXPECT_EQ(placeholder->description(), "");
        ASSERT_TRUE(test::waitFor([&] { return done.count() > 0; }, 20000));
        ASSERT_TRUE(test::waitFor([&] {
            auto* view = qobject_cast<UnavailableView*>(preview.contentView());
            return view && !view->description().isEmpty();
        }));
        placeholder = qobject_cast<UnavailableView*>(preview.contentView());
        EXPECT_EQ(placeholder->title(), QFileInfo(path).fileName());
        EXPECT_EQ(placeholder->description(), why);
    }
    PreviewWidget pipe(fifo);
    EXPECT_EQ(qobject_cast<UnavailableView*>(pipe.contentView())->symbol(), "photo");
}

TEST(PreviewWidget, TheSamePathDoesNotRestartAndAnotherReplacesIt) {
    test::TempHome home;
    const QString a = test::writePng(home, "a.png");
    const QString b = test::writePng(home, "b.jpg", {8, 8});
    PreviewWidget preview(a);
    ASSERT_TRUE(loaded(preview, PreviewWidget::Content::image));
    QWidget* view = preview.contentView();
    preview.setUrl(a);
    EXPECT_EQ(preview.loadCount(), 1);
    EXPECT_EQ(preview.contentView(), view);
    preview.setUrl(b);
    EXPECT_EQ(preview.loadCount(), 2);
    EXPECT_TRUE(test::waitFor([&] { return preview.content() == PreviewWidget::Content::image && preview.contentView() != view; }));
}

// A large image first shows a quick sampling and then the smoothed picture
// from the worker: fine stripes end up an even grey, not black or white.
TEST(PreviewWidget, ALargeImageEndsUpSmoothed) {
    QImage stripes(1600, 1000, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 ? 0xffffffff : 0xff000000);
    ImagePreview view({stripes}, {});
    view.resize(400, 250);
    view.show();
    const auto centreGrey = [&] {
        const int red = qRed(view.grab().toImage().pixel(200, 125));
        return red > 60 && red < 200;
    };
    EXPECT_TRUE(test::waitFor(centreGrey, 20000));
}

// Rendered PDF pages are laid on white paper once, opaque.
TEST(PreviewWidget, PdfPagesAreOpaquePaper) {
    QImage page(4, 4, QImage::Format_ARGB32);
    page.fill(Qt::transparent);
    page.setPixel(1, 1, 0xff000000);
    const QImage sheet = PdfPreview::paper(page);
    EXPECT_FALSE(sheet.hasAlphaChannel());
    EXPECT_EQ(sheet.pixel(0, 0), 0xffffffff);
    EXPECT_EQ(sheet.pixel(1, 1), 0xff000000);
}

namespace {

// Pages of given sizes that render as blank, or not at all, recording what
// was asked of them.
class FakePdf final : public PdfFile {
public:
    FakePdf(QList<QSizeF> sizes, bool renders) : m_renders(renders) { m_pageSizes = std::move(sizes); }
    QImage render(int, const QSize& pixels) override {
        QMutexLocker lock(&m_mutex);
        m_asked << pixels;
        if (!m_renders)
            return {};
        QImage page(pixels, QImage::Format_RGB32);
        page.fill(Qt::white);
        return page;
    }
    QList<QSize> asked() {
        QMutexLocker lock(&m_mutex);
        return m_asked;
    }

private:
    QMutex m_mutex;
    QList<QSize> m_asked;
    bool m_renders;
};

} // namespace

// A sliver of a page shown as wide as a broad one would be gigabytes at
// full size: it is rendered smaller, in proportion, and drawn scaled up.
TEST(PreviewWidget, PdfPagesOfOddProportionsRenderAtBoundedSize) {
    auto pdf = std::make_shared<FakePdf>(QList<QSizeF>{{20000, 200}, {2, 14400}}, true);
    PdfPreview view(pdf);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(test::waitFor([&] { return view.renderedPages() == 2; }, 20000));
    const QList<QSize> asked = pdf->asked();
    ASSERT_EQ(asked.size(), 2);
    for (const QSize& size : asked)
        EXPECT_LE(qint64(size.width()) * size.height(), 64ll << 20) << size.width() << "x" << size.height();
    EXPECT_NEAR(double(asked.at(1).height()) / asked.at(1).width(), 7200, 7200 * 0.01);
    // The scroll range still spans the whole document.
    EXPECT_GT(view.verticalScrollBar()->maximum(), 1000000);
}

// A page the library cannot render is blank paper, not asked for again and
// again (which kept the shared workers busy for good).
TEST(PreviewWidget, APdfPageThatFailsToRenderIsNotRetried) {
    auto pdf = std::make_shared<FakePdf>(QList<QSizeF>{{300, 400}}, false);
    PdfPreview view(pdf);
    QSignalSpy shown(&view, &PdfPreview::firstPageShown);
    view.resize(600, 500);
    view.show();
    ASSERT_TRUE(test::waitFor([&] { return shown.count() == 1; }, 20000));
    EXPECT_EQ(pdf->asked().size(), 1);
    // Another width is another try.
    view.resize(500, 500);
    ASSERT_TRUE(test::waitFor([&] { return pdf->asked().size() == 2; }, 20000));
    const QImage shot = view.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixel(shot.width() / 2, 100), 0xffffffff);
}

// A movie file the player cannot play says so in place of a player that
// would sit at 0:00 for good.
TEST(PreviewWidget, MediaThatCannotBePlayedSaysSo) {
    test::TempHome home;
    const QString fake = home.write("clip.mp4", "this is not a movie");
    PreviewWidget preview(fake);
    preview.resize(600, 400);
    preview.show();
    ASSERT_TRUE(loaded(preview, PreviewWidget::Content::media));
    auto* media = static_cast<MediaPreview*>(preview.contentView());
    ASSERT_TRUE(test::waitFor([&] { return !media->problem().isEmpty(); }, 20000));
    EXPECT_EQ(media->problem(), "This movie can’t be played.");
    EXPECT_FALSE(media->playButton()->isVisible());
}

// An image whose preview is gone, or shows another file by now, stops
// decoding rather than holding a worker and its frames to the end.
TEST(PreviewWidget, ADecodeNoLongerWantedStops) {
    test::TempHome home;
    const QString gif = home.file("d.gif");
    ASSERT_TRUE(QFile::copy(KESTRO_FIXTURES_DIR "/preview/three-frames.gif", gif));
    std::atomic<bool> cancelled = false;
    EXPECT_EQ(PreviewLoad::load(gif, FileKind::image, &cancelled).frames.size(), 3);
    cancelled = true;
    const PreviewSource source = PreviewLoad::load(gif, FileKind::image, &cancelled);
    EXPECT_EQ(source.kind, PreviewSource::Kind::none);
    EXPECT_TRUE(source.frames.isEmpty());
}
