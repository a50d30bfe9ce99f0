#pragma once

#include "kit/UnavailableView.h"

#include <functional>

namespace kestro {

// What the detail area shows for an open folder while no tab is active:
// the folder's name and a button to start a new file in it.
class FolderOverview : public UnavailableView {
    Q_OBJECT
public:
    // `createFile` starts a new file in the window's folder.
    explicit FolderOverview(std::function<void()> createFile, QWidget* parent = nullptr);

    void setFolder(const QString& folder);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestro
