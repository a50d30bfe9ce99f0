#include "app/shell/OpenPanel.h"

#include "kit/SlimScrollBar.h"
#include "platform/PathText.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>

namespace kestro::OpenPanel {

namespace {

// The item that the dialog's name field names, when it holds one name (a
// path, absolute, from ~ or from the folder shown) of something that
// exists. What was typed decides over Qt's selection: typing a whole path
// can leave a folder it passed through selected too (the home folder,
// seen when its parent's name is one letter), and the first selected
// entry is then a folder the user never chose.
std::optional<QString> typedItem(const QFileDialog& dialog) {
    const auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!field)
        return std::nullopt;
    QString text = field->text();
    // Several names, each in quotes, are the selection's own.
    if (text.isEmpty() || text.contains(u'"'))
        return std::nullopt;
    if (text == u'~' || text.startsWith(QLatin1String("~/")))
        text = Paths::home() + text.mid(1);
    return PathText::resolved(QDir::cleanPath(dialog.directory().absoluteFilePath(text)));
}

// The plain dialog for one folder.
class FolderDialog : public QFileDialog {
public:
    QString chosen;

protected:
    void accept() override {
        if (const std::optional<QString> typed = typedItem(*this); typed && PathText::isFolder(*typed)) {
            chosen = *typed;
            done(QDialog::Accepted);
            return;
        }
        QFileDialog::accept();
        if (result() == QDialog::Accepted && !selectedFiles().isEmpty())
            chosen = selectedFiles().first();
    }
};

// A file dialog that takes a folder as well as a file: "Open" on a selected
// folder (or in a folder with nothing selected) chooses that folder, where
// the plain dialog would step into it. Asked for several, it takes every
// selected file and folder at once ("Attach").
//
// Qt's listing leaves out names that are not UTF-8, so the dialog lists
// those of the folder it shows below its own list; a double click there
// chooses one by its bytes.
class FolderOrFileDialog : public QFileDialog {
public:
    struct Ask {
        bool several = false;
        QString accept;
        QString title;
        QString folder;
    };

    explicit FolderOrFileDialog(const Ask& ask) : m_several(ask.several) {
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(ask.several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        setAcceptMode(QFileDialog::AcceptOpen);
        setLabelText(QFileDialog::Accept, ask.accept);
        setWindowTitle(ask.title);
        addUnlistedRow();
        connect(this, &QFileDialog::directoryEntered, this, &FolderOrFileDialog::listUnlisted);
        setDirectory(ask.folder.isEmpty() ? Paths::home() : ask.folder);
        listUnlisted(directory().absolutePath());
    }

    QString chosen;
    QStringList chosenSeveral;

protected:
    void accept() override {
        const QStringList files = selectedFiles();
        if (m_several) {
            QStringList items;
            for (const QString& file : files)
                if (const std::optional<QString> item = PathText::resolved(file))
                    items.append(*item);
            if (!items.isEmpty()) {
                chosenSeveral = items;
                done(QDialog::Accepted);
            }
            return;
        }
        // What the field names, else the one selected item, else the folder
        // shown. A name typed with replacement characters goes on as the
        // bytes of the real item.
        const std::optional<QString> typed = typedItem(*this);
        const std::optional<QString> item =
            typed ? typed
                  : PathText::resolved(files.size() == 1 ? files.first() : directory().absolutePath());
        if (item && (typed || PathText::isFolder(*item) || PathText::isEncoded(*item))) {
            choose(*item);
            return;
        }
        QFileDialog::accept();
        if (result() == QDialog::Accepted && !selectedFiles().isEmpty())
            chosen = selectedFiles().first();
    }

private:
    void addUnlistedRow() {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (!grid)
            return;
        m_unlistedLabel = new QLabel(QStringLiteral("Also here, with names that are not UTF-8:"), this);
        m_unlisted = new QListWidget(this);
        m_unlisted->setAccessibleName(QStringLiteral("Names that are not UTF-8"));
        m_unlisted->setToolTip(QStringLiteral("Double-click to open"));
        m_unlisted->setMaximumHeight(4 * fontMetrics().height() + 12);
        SlimScrollBar::apply(m_unlisted->verticalScrollBar());
        connect(m_unlisted, &QListWidget::itemActivated, this,
                [this](QListWidgetItem* entry) { choose(entry->data(Qt::UserRole).toString()); });
        const int row = grid->rowCount();
        grid->addWidget(m_unlistedLabel, row, 0, 1, grid->columnCount());
        grid->addWidget(m_unlisted, row + 1, 0, 1, grid->columnCount());
    }

    void listUnlisted(const QString& folder) {
        if (!m_unlisted)
            return;
        m_unlisted->clear();
        const QFileIconProvider icons;
        for (const QString& path : PathText::undecodableEntries(folder)) {
            auto* entry = new QListWidgetItem(
                icons.icon(PathText::isFolder(path) ? QFileIconProvider::Folder : QFileIconProvider::File),
                PathText::displayName(path), m_unlisted);
            entry->setData(Qt::UserRole, path);
        }
        const bool any = m_unlisted->count() > 0;
        m_unlistedLabel->setVisible(any);
        m_unlisted->setVisible(any);
    }

    void choose(const QString& item) {
        chosen = item;
        chosenSeveral = {item};
        done(QDialog::Accepted);
    }

    bool m_several = false;

    QLabel* m_unlistedLabel = nullptr;
    QListWidget* m_unlisted = nullptr;
};

} // namespace

std::optional<QString> run() {
    FolderOrFileDialog dialog({false, QStringLiteral("Open"),
                               QStringLiteral("Choose a folder to work in, or a single file to edit."), {}});
    if (dialog.exec() != QDialog::Accepted || dialog.chosen.isEmpty())
        return std::nullopt;
    return dialog.chosen;
}

std::optional<QString> chooseFolder(const QString& startIn, const QString& prompt, const QString& message) {
    FolderDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setWindowTitle(message);
    dialog.setDirectory(QFileInfo(startIn).isDir() ? startIn : Paths::home());
    if (dialog.exec() != QDialog::Accepted || dialog.chosen.isEmpty())
        return std::nullopt;
    return dialog.chosen;
}

QStringList chooseAttachments(const QString& folder) {
    FolderOrFileDialog dialog({true, QStringLiteral("Attach"), QStringLiteral("Choose files and folders to attach."),
                               folder});
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosenSeveral;
}

} // namespace kestro::OpenPanel
