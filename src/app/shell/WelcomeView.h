#pragma once

#include <QWidget>

namespace kestro {

class Workspace;

// The editor area while neither a tab nor a folder is open.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(Workspace& workspace, QWidget* parent = nullptr);
};

} // namespace kestro
