#include "AppHarness.h"

#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace kestro;

namespace {

class ToolCardsApp : public AppHarness {
protected:
    static QJsonObject toolUse(const QString& id, const QString& name, const QJsonObject& input) {
        return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
    }
    // How many controls the tree names `name` exactly.
    int named(const QString& name) { return int(tree().count(QLatin1Char('[') + name + QLatin1Char(']'))); }
    // Where the first control of `role` named `name` lies, from the tree's
    // "role [name] WxH+X+Y".
    std::optional<QRect> geometry(const QString& role, const QString& name) {
        const QRegularExpression shape(QRegularExpression::escape(role + " [" + name + "] ") +
                                       QStringLiteral("(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)"));
        const QRegularExpressionMatch m = shape.match(tree());
        if (!m.hasMatch())
            return std::nullopt;
        return QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    }
    // The "Image" button that follows the label `caption` in the tree.
    std::optional<QRect> thumbnailAfter(const QString& caption) {
        const QString all = tree(QStringLiteral("Chat Gallery"));
        const qsizetype label = all.indexOf(QStringLiteral("label [") + caption + QLatin1Char(']'));
        if (label < 0)
            return std::nullopt;
        static const QRegularExpression image(QStringLiteral("push button \\[Image\\] (\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)"));
        const QRegularExpressionMatch m = image.match(all, label);
        if (!m.hasMatch())
            return std::nullopt;
        return QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    }
    bool galleryHas(const QString& role, const QString& name) {
        return find(role, name, QStringLiteral("Chat Gallery")).has_value();
    }
    void galleryClick(const QString& role, const QString& name) {
        const std::optional<QPoint> at = find(role, name, QStringLiteral("Chat Gallery"));
        ASSERT_TRUE(at) << tree(QStringLiteral("Chat Gallery")).toStdString();
        click(*at);
    }
    QImage grab(QPoint centre, QSize size) {
        const QImage screen(screenshot(QStringLiteral("tool-cards-probe.png")));
        return screen.copy(QRect(centre - QPoint(size.width() / 2, size.height() / 2), size));
    }
};

} // namespace

// A chat pane on a session with a Bash call, three Reads, an Edit and a
// Write shows their cards and the folded group; a click opens a card,
// hovering a closed one changes its header (the chevron shows), "Show all
// 41 lines" shows every row of a long diff, and a Read card's file link
// opens the file as a document tab.
TEST_F(ToolCardsApp, CardsInAChatPane) {
    const QString project = makeProject();
    home.write("project/a.txt", "alpha\n");
    home.write("project/b.txt", "beta\n");
    home.write("project/notes.txt", "hello world\n");
    // The agent may edit and write in the project without asking.
    home.write("project/.claude/settings.json", R"({"permissions": {"allow": ["Edit", "Write"]}})");
    QStringList long_;
    for (int i = 0; i < 40; ++i)
        long_ << QStringLiteral("line %1").arg(i);
    const QString p = project + QLatin1Char('/');
    serve({
        reply({text("Looking around."), bash("toolu_app_bash", "echo kestro")}),
        reply({toolUse("toolu_app_read1", "Read", {{"file_path", p + "a.txt"}}),
               toolUse("toolu_app_read2", "Read", {{"file_path", p + "b.txt"}}),
               toolUse("toolu_app_read3", "Read", {{"file_path", p + "notes.txt"}})}),
        reply({toolUse("toolu_app_edit", "Edit",
                       {{"file_path", p + "notes.txt"}, {"old_string", "hello world"}, {"new_string", "hello Kestro"}})}),
        reply({toolUse("toolu_app_write", "Write", {{"file_path", p + "long.txt"}, {"content", long_.join('\n') + '\n'}})}),
        reply({text("All done.")}),
    });
    const std::optional<ClaudeSessionID> session = converse(project, QStringLiteral("Tidy the notes."));
    ASSERT_TRUE(session);
    startApp(project, session);
    ASSERT_TRUE(waitForControl("push button", "Read 3 files", 120000)) << tree().toStdString();
    ASSERT_TRUE(waitForControl("push button", "Ran echo kestro")) << tree().toStdString();
    ASSERT_TRUE(waitForControl("push button", "Edited notes.txt")) << tree().toStdString();
    screenshot(QStringLiteral("tool-cards-app.png"));

    // A click on the Bash card's header opens it: its input and result.
    const std::optional<QPoint> bashCard = find("push button", "Ran echo kestro");
    ASSERT_TRUE(bashCard);
    click(*bashCard);
    EXPECT_TRUE(waitForControl("*", "Input", 30000)) << tree().toStdString();
    EXPECT_TRUE(waitForControl("*", "Result", 30000));

    // Hovering the closed Edit card shows its chevron at the row's end.
    const std::optional<QRect> editCard = geometry("push button", "Edited notes.txt");
    ASSERT_TRUE(editCard) << tree().toStdString();
    run("xdotool", {"mousemove", "--sync", "5", "5"});
    const QPoint chevron(editCard->right() - 16, editCard->center().y());
    const QImage before = grab(chevron, QSize(40, 20));
    run("xdotool", {"mousemove", "--sync", QString::number(editCard->center().x()),
                     QString::number(editCard->center().y())});
    EXPECT_TRUE(test::waitFor([&] { return grab(chevron, QSize(40, 20)) != before; }, 30000));

    // The Write's diff: 41 rows, 40 shown until "Show all 41 lines".
    const std::optional<QPoint> writeCard = find("push button", "Wrote long.txt");
    ASSERT_TRUE(writeCard) << tree().toStdString();
    click(*writeCard);
    ASSERT_TRUE(waitForControl("push button", "Show all 41 lines", 30000)) << tree().toStdString();
    click(*find("push button", "Show all 41 lines"));
    EXPECT_TRUE(waitForControl("push button", "Show less", 30000));
    EXPECT_TRUE(controlText("*", "Diff").contains("line 39")) << controlText("*", "Diff").toStdString();
    screenshot(QStringLiteral("tool-cards-app-open.png"));

    // The group opens into its Read cards; a file link opens a tab.
    click(*find("push button", "Read 3 files"));
    ASSERT_TRUE(waitForControl("table cell", "b.txt", 30000)) << tree().toStdString();
    const int before_ = named(QStringLiteral("b.txt"));
    click(*find("table cell", "b.txt"));
    EXPECT_TRUE(test::waitFor([&] { return named(QStringLiteral("b.txt")) > before_; }, 30000)) << tree().toStdString();
    screenshot(QStringLiteral("tool-cards-app-tab.png"));
}

// The gallery's thumbnails, driven as a person would: a web image from a
// local server shows, a FIFO shows the placeholder without holding the
// window; the sheet copies a PNG of the image's size, closes on Return,
// opens a file in a tab and a web image's page, and offers no page for a
// data: address.
TEST_F(ToolCardsApp, ImagesInTheGallery) {
    QTemporaryDir served;
    ASSERT_TRUE(served.isValid());
    QImage picture(QSize(160, 100), QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(served.filePath("shot.png")));
    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"), {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                                       "--directory", served.path()});
    ASSERT_TRUE(server.waitForStarted(30000));
    QString port;
    QByteArray announced;
    ASSERT_TRUE(test::waitFor([&] {
        announced += server.readAllStandardOutput();
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("port (\\d+)")).match(QString::fromUtf8(announced));
        return m.hasMatch() && !(port = m.captured(1)).isEmpty();
    }, 30000));
    const QString fifo = served.filePath("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QProcess gallery;
    QProcessEnvironment environment = appEnvironment();
    const QString web = QStringLiteral("http://127.0.0.1:%1/shot.png").arg(port);
    environment.insert("KESTRO_GALLERY_IMAGE_URL", web);
    environment.insert("KESTRO_GALLERY_FIFO", fifo);
    gallery.setProcessEnvironment(environment);
    gallery.start(QStringLiteral(KESTRO_CHAT_GALLERY), {"--section", "images", "--width", "700", "--height", "900"});
    ASSERT_TRUE(gallery.waitForStarted(30000));
    const auto stop = qScopeGuard([&] {
        gallery.kill();
        gallery.waitForFinished(10000);
        server.kill();
        server.waitForFinished(10000);
    });
    ASSERT_TRUE(waitForControl("push button", "Image", 60000, "Chat Gallery"));
    const QString program = QStringLiteral("Chat Gallery");

    // The web image arrives at its own size; the FIFO keeps the placeholder.
    EXPECT_TRUE(test::waitFor([&] {
        const auto r = thumbnailAfter(QStringLiteral("A web address"));
        return r && r->size() == QSize(160, 100);
    }, 60000)) << tree(program).toStdString();
    const std::optional<QRect> pipe = thumbnailAfter(QStringLiteral("A FIFO"));
    ASSERT_TRUE(pipe);
    EXPECT_EQ(pipe->size(), QSize(60, 44));
    run("import", {"-window", "root", QDir(qEnvironmentVariable("KESTRO_SCREENSHOTS", QDir::tempPath())).filePath("images-gallery.png")});

    // The file's sheet: Copy puts a PNG of the image's size on the
    // clipboard; Return closes the sheet.
    const std::optional<QRect> file = thumbnailAfter(QStringLiteral("A file"));
    ASSERT_TRUE(file);
    click(file->center());
    ASSERT_TRUE(waitForControl("push button", "Copy", 30000, program)) << tree(program).toStdString();
    EXPECT_TRUE(galleryHas("push button", "Open in Tab"));
    galleryClick("push button", "Copy");
    QImage copied;
    EXPECT_TRUE(test::waitFor([&] {
        copied = QImage::fromData(run("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}).out, "PNG");
        return copied.size() == QSize(480, 300);
    }, 30000)) << copied.width() << "x" << copied.height();
    key("Return");
    EXPECT_TRUE(test::waitFor([&] { return !galleryHas("push button", "Done"); }, 30000));

    // "Open in Tab" opens the file through the link handler.
    click(file->center());
    ASSERT_TRUE(waitForControl("push button", "Open in Tab", 30000, program));
    galleryClick("push button", "Open in Tab");
    QByteArray said;
    EXPECT_TRUE(test::waitFor([&] {
        said += gallery.readAllStandardOutput();
        return said.contains("open file:///") && said.contains(".png");
    }, 30000)) << said.constData();

    // "Open Page" opens the web image's address.
    const std::optional<QRect> page = thumbnailAfter(QStringLiteral("A web address"));
    ASSERT_TRUE(page);
    click(page->center());
    ASSERT_TRUE(waitForControl("push button", "Open Page", 30000, program)) << tree(program).toStdString();
    galleryClick("push button", "Open Page");
    EXPECT_TRUE(test::waitFor([&] {
        said += gallery.readAllStandardOutput();
        return said.contains(("open " + web).toUtf8());
    }, 30000)) << said.constData();

    // A data: address offers no page to open.
    const std::optional<QRect> data = thumbnailAfter(QStringLiteral("A data: address"));
    ASSERT_TRUE(data);
    click(data->center());
    ASSERT_TRUE(waitForControl("push button", "Done", 30000, program));
    EXPECT_FALSE(galleryHas("push button", "Open Page"));
    EXPECT_FALSE(galleryHas("push button", "Open in Tab"));
    key("Return");
    EXPECT_TRUE(test::waitFor([&] { return !galleryHas("push button", "Done"); }, 30000));
}
