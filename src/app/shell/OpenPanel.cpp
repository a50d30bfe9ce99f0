#include "app/shell/OpenPanel.h"

#include "platform/PathText.h"
#include "platform/Paths.h"

#include <QFileDialog>
#include <QFileInfo>

namespace kestro::OpenPanel {

namespace {

// A file dialog that takes a folder as well as a file: "Open" on a selected
// folder (or in a folder with nothing selected) chooses that folder, where
// the plain dialog would step into it.
class FolderOrFileDialog : public QFileDialog {
public:
    FolderOrFileDialog() {
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFile);
        setAcceptMode(QFileDialog::AcceptOpen);
        setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
        setWindowTitle(QStringLiteral("Choose a folder to work in, or a single file to edit."));
        setDirectory(Paths::home());
    }

    QString chosen;

protected:
    void accept() override {
        const QStringList files = selectedFiles();
        const QString candidate = files.size() == 1 ? files.first() : directory().absolutePath();
        // The panel lists a name that is not UTF-8 with replacement
        // characters: the choice goes on as the bytes of the real item.
        const std::optional<QString> item = PathText::resolved(candidate);
        if (item && (PathText::isFolder(*item) || PathText::isEncoded(*item))) {
            chosen = *item;
            done(QDialog::Accepted);
            return;
        }
        QFileDialog::accept();
        if (result() == QDialog::Accepted && !selectedFiles().isEmpty())
            chosen = selectedFiles().first();
    }
};

} // namespace

std::optional<QString> run() {
    FolderOrFileDialog dialog;
    if (dialog.exec() != QDialog::Accepted || dialog.chosen.isEmpty())
        return std::nullopt;
    return dialog.chosen;
}

} // namespace kestro::OpenPanel
