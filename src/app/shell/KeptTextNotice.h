#pragma once

#include "app/KeptText.h"
#include "kit/NoticeBar.h"

namespace kestro {

class Workspace;

// Across the top of a project's card after the app was ended by a signal
// with text it could not save: names the documents and where their text was
// kept, and opens the kept files in the editor or their folder on the
// desktop. Opening, showing the folder or dismissing it marks them seen, so
// it shows once.
class KeptTextNotice : public NoticeBar {
    Q_OBJECT
public:
    KeptTextNotice(Workspace& workspace, QWidget* parent = nullptr);

    // What it says of `entries`.
    static QString message(const QList<KeptText::Entry>& entries);

private:
    void seen();

    Workspace& m_workspace;
    QString m_folder;
    QList<KeptText::Entry> m_entries;
};

} // namespace kestro
