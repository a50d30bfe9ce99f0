#include "platform/Symbols.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <cmath>
#include <optional>

namespace kestro::Symbols {

namespace {

const QHash<QString, QString>& table() {
    static const QHash<QString, QString> map{
        // The space icon grid.
        {QStringLiteral("folder.fill"), QStringLiteral("folder-fill")},
        {QStringLiteral("sparkles"), QStringLiteral("stars")},
        {QStringLiteral("hammer.fill"), QStringLiteral("hammer")},
        {QStringLiteral("paintbrush.pointed.fill"), QStringLiteral("brush-fill")},
        {QStringLiteral("book.fill"), QStringLiteral("book-fill")},
        {QStringLiteral("briefcase.fill"), QStringLiteral("briefcase-fill")},
        {QStringLiteral("flask.fill"), QStringLiteral("eyedropper")},
        {QStringLiteral("leaf.fill"), QStringLiteral("tree-fill")},
        {QStringLiteral("flame.fill"), QStringLiteral("fire")},
        {QStringLiteral("bolt.fill"), QStringLiteral("lightning-fill")},
        {QStringLiteral("globe.americas.fill"), QStringLiteral("globe-americas")},
        {QStringLiteral("music.note"), QStringLiteral("music-note")},
        {QStringLiteral("camera.fill"), QStringLiteral("camera-fill")},
        {QStringLiteral("film.fill"), QStringLiteral("film")},
        {QStringLiteral("cart.fill"), QStringLiteral("cart-fill")},
        {QStringLiteral("gamecontroller.fill"), QStringLiteral("controller")},
        {QStringLiteral("heart.fill"), QStringLiteral("heart-fill")},
        {QStringLiteral("star.fill"), QStringLiteral("star-fill")},
        {QStringLiteral("moon.fill"), QStringLiteral("moon-fill")},
        {QStringLiteral("sun.max.fill"), QStringLiteral("sun-fill")},
        {QStringLiteral("cloud.fill"), QStringLiteral("cloud-fill")},
        {QStringLiteral("terminal.fill"), QStringLiteral("terminal-fill")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("code-slash")},
        {QStringLiteral("cube.fill"), QStringLiteral("box-fill")},
        // Controls and menus.
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("sparkle"), QStringLiteral("star")},
        {QStringLiteral("sun.max"), QStringLiteral("sun")},
        {QStringLiteral("moon"), QStringLiteral("moon")},
        {QStringLiteral("terminal"), QStringLiteral("terminal")},
        {QStringLiteral("xmark"), QStringLiteral("x-lg")},
        {QStringLiteral("water.waves"), QStringLiteral("water")},
        {QStringLiteral("textformat.size.smaller"), QStringLiteral("type")},
        {QStringLiteral("textformat.size.larger"), QStringLiteral("type")},
        {QStringLiteral("stop.fill"), QStringLiteral("stop-fill")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("sliders")},
        {QStringLiteral("sidebar.left"), QStringLiteral("layout-sidebar")},
        {QStringLiteral("plus"), QStringLiteral("plus-lg")},
        {QStringLiteral("photo"), QStringLiteral("image")},
        {QStringLiteral("photo.badge.exclamationmark"), QStringLiteral("image-alt")},
        {QStringLiteral("person.2"), QStringLiteral("people")},
        {QStringLiteral("network"), QStringLiteral("diagram-3")},
        {QStringLiteral("gauge.with.dots.needle.50percent"), QStringLiteral("speedometer2")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("exclamation-triangle-fill")},
        {QStringLiteral("drop"), QStringLiteral("droplet")},
        {QStringLiteral("circle.dotted"), QStringLiteral("circle")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("chevron.up"), QStringLiteral("chevron-up")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("ellipsis"), QStringLiteral("three-dots")},
        {QStringLiteral("network.slash"), QStringLiteral("wifi-off")},
        {QStringLiteral("arrow.down"), QStringLiteral("arrow-down")},
        {QStringLiteral("rectangle.split.2x1"), QStringLiteral("layout-split")},
        {QStringLiteral("rectangle.split.2x1.fill"), QStringLiteral("layout-split")},
        {QStringLiteral("rectangle.righthalf.filled"), QStringLiteral("layout-sidebar-reverse")},
        {QStringLiteral("doc.questionmark"), QStringLiteral("question-square")},
        {QStringLiteral("play.fill"), QStringLiteral("play-fill")},
        {QStringLiteral("pause.fill"), QStringLiteral("pause-fill")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("arrows-angle-expand")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("arrows-angle-contract")},
        {QStringLiteral("trash"), QStringLiteral("trash")},
        {QStringLiteral("bubble.left.and.text.bubble.right"), QStringLiteral("chat-left-text")},
        {QStringLiteral("paintpalette"), QStringLiteral("palette")},
        {QStringLiteral("rectangle.badge.plus"), QStringLiteral("window-plus")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("arrow-counterclockwise")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("clipboard")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("files")},
        {QStringLiteral("square.on.square"), QStringLiteral("back")},
        {QStringLiteral("doc"), QStringLiteral("file-earmark")},
        {QStringLiteral("doc.text"), QStringLiteral("file-earmark-code")},
        {QStringLiteral("doc.plaintext"), QStringLiteral("file-text")},
        {QStringLiteral("text.document"), QStringLiteral("filetype-md")},
        {QStringLiteral("curlybraces"), QStringLiteral("braces")},
        {QStringLiteral("paintbrush"), QStringLiteral("brush")},
        {QStringLiteral("swift"), QStringLiteral("file-earmark-code")},
        {QStringLiteral("globe"), QStringLiteral("globe")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("branch")},
        {QStringLiteral("doc.richtext"), QStringLiteral("file-earmark-richtext")},
        {QStringLiteral("archivebox"), QStringLiteral("file-earmark-zip")},
        {QStringLiteral("textformat"), QStringLiteral("file-earmark-font")},
        {QStringLiteral("tablecells"), QStringLiteral("file-earmark-spreadsheet")},
        {QStringLiteral("rectangle.on.rectangle.angled"), QStringLiteral("file-earmark-slides")},
        {QStringLiteral("externaldrive"), QStringLiteral("device-hdd")},
        {QStringLiteral("waveform"), QStringLiteral("file-earmark-music")},
        // The chat's markdown: code cards and task lists.
        {QStringLiteral("checkmark"), QStringLiteral("check-lg")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check-circle-fill")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        // The chat's tool-call cards.
        {QStringLiteral("pencil"), QStringLiteral("pencil")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("pencil-square")},
        {QStringLiteral("book"), QStringLiteral("book")},
        {QStringLiteral("checklist"), QStringLiteral("list-check")},
        {QStringLiteral("questionmark.bubble"), QStringLiteral("question-circle")},
        {QStringLiteral("puzzlepiece.extension"), QStringLiteral("puzzle")},
        {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("tools")},
        // The browser toolbar and its notices.
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow-clockwise")},
        {QStringLiteral("lock.fill"), QStringLiteral("lock-fill")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("safari"), QStringLiteral("compass")},
        {QStringLiteral("wifi.exclamationmark"), QStringLiteral("wifi-off")},
        // The composer's buttons.
        {QStringLiteral("mic"), QStringLiteral("mic")},
        {QStringLiteral("mic.fill"), QStringLiteral("mic-fill")},
        {QStringLiteral("arrow.up"), QStringLiteral("arrow-up")},
        // The cards above the composer.
        {QStringLiteral("hand.raised.fill"), QStringLiteral("shield-fill-exclamation")},
        {QStringLiteral("square"), QStringLiteral("square")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("check-square-fill")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("broadcast")},
        {QStringLiteral("antenna.radiowaves.left.and.right.slash"), QStringLiteral("wifi-off")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("exclamation-triangle")},
        {QStringLiteral("paperclip"), QStringLiteral("paperclip")},
        {QStringLiteral("at"), QStringLiteral("at")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("volume-up-fill")},
        {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("chat-left-text")},
        {QStringLiteral("bubble.left.and.bubble.right.fill"), QStringLiteral("chat-left-text-fill")},
        // The illustration card.
        {QStringLiteral("scribble.variable"), QStringLiteral("brush")},
        {QStringLiteral("sparkles.rectangle.stack"), QStringLiteral("stars")},
        {QStringLiteral("macwindow.badge.plus"), QStringLiteral("window-plus")},
        // The menu-bar panel's footer.
        {QStringLiteral("gauge.with.dots.needle.33percent"), QStringLiteral("speedometer2")},
        {QStringLiteral("macwindow"), QStringLiteral("window")},
        {QStringLiteral("power"), QStringLiteral("power")},
        {QStringLiteral("power.circle"), QStringLiteral("box-arrow-right")},
    };
    return map;
}

QString resource(const QString& base) { return QStringLiteral(":/symbols/") + base + QStringLiteral(".svg"); }

} // namespace

bool contains(const QString& name) { return table().contains(name); }

QStringList names() {
    QStringList all = table().keys();
    all.sort();
    return all;
}

QString fallbackFile() { return resource(QStringLiteral("app")); }

QString file(const QString& name) {
    const auto it = table().constFind(name);
    return it == table().cend() ? fallbackFile() : resource(it.value());
}

namespace {

// Rendered symbols by file, size in device pixels and colour: a list
// scrolling through hundreds of rows draws the same few dozen again and
// again, and rendering an SVG costs far more than drawing an image.
struct RenderKey {
    QString file;
    QSize pixels;
    QRgb color;
    bool operator==(const RenderKey&) const = default;
};

size_t qHash(const RenderKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.file, key.pixels.width(), key.pixels.height(), key.color);
}

struct RenderCache {
    QMutex mutex;
    QHash<QString, QSizeF> viewBoxes; // empty for a file that does not render
    QCache<RenderKey, QImage> images{8 * 1024 * 1024}; // cost: bytes
};

RenderCache& cache() {
    static RenderCache instance;
    return instance;
}

QImage render(QSvgRenderer& svg, QSize pixels, const QColor& color) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // The files are drawn in one flat colour: the colour goes through
        // the shape's coverage.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    return image;
}

} // namespace

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
    if (rect.isEmpty())
        return;
    const QString path = file(name);
    RenderCache& shared = cache();
    // A file drawn for the first time is read once, for its size and its image.
    std::optional<QSvgRenderer> svg;
    QSizeF natural;
    {
        QMutexLocker lock(&shared.mutex);
        const auto known = shared.viewBoxes.constFind(path);
        if (known != shared.viewBoxes.cend()) {
            natural = *known;
        } else {
            svg.emplace(path);
            natural = svg->isValid() ? svg->viewBoxF().size() : QSizeF();
            if (svg->isValid() && natural.isEmpty())
                natural = QSizeF(16, 16);
            shared.viewBoxes.insert(path, natural);
        }
    }
    if (natural.isEmpty())
        return;
    const QSizeF fitted = natural.scaled(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);

    const QTransform device = painter.deviceTransform();
    const qreal scale = std::max(std::hypot(device.m11(), device.m12()), qreal(1));
    const QSize pixels(std::max(1, int(std::ceil(fitted.width() * scale))),
                       std::max(1, int(std::ceil(fitted.height() * scale))));
    const RenderKey key{path, pixels, color.rgba()};
    QImage image;
    {
        QMutexLocker lock(&shared.mutex);
        if (const QImage* cached = shared.images.object(key))
            image = *cached;
    }
    if (image.isNull()) {
        if (!svg)
            svg.emplace(path);
        image = render(*svg, pixels, color);
        QMutexLocker lock(&shared.mutex);
        shared.images.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

namespace {

class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString name, QColor color, qreal inset)
        : m_name(std::move(name)), m_color(color), m_inset(inset) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal margin = std::min(rect.width(), rect.height()) * m_inset;
        Symbols::paint(*painter, QRectF(rect).adjusted(margin, margin, -margin, -margin), m_name, m_color);
    }
    // In pixels: QIcon asks for the size it shows the icon at times the
    // screen's pixel ratio, and marks the ratio on what it gets.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        if (pixmap.isNull())
            return pixmap;
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    QIconEngine* clone() const override { return new SymbolIconEngine(m_name, m_color, m_inset); }
    QString key() const override { return QStringLiteral("KestroSymbol"); }

private:
    QString m_name;
    QColor m_color;
    qreal m_inset;
};

} // namespace

QIcon icon(const QString& name, const QColor& color, qreal inset) {
    return QIcon(new SymbolIconEngine(name, color, inset));
}

} // namespace kestro::Symbols
