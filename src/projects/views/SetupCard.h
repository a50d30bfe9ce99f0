#pragma once

#include "projects/ProjectsLibrary.h"

#include <QWidget>

class QLabel;

namespace kestro {

class GlassButton;

// What the home shows in place of its list while the projects folder is not
// usable: where projects should live when none was set up, or that the
// chosen folder cannot be found. Its buttons ask the library to create the
// default folder or to let the user choose one.
class SetupCard : public QWidget {
    Q_OBJECT
public:
    explicit SetupCard(QWidget* parent = nullptr);

    // `rootName` is the last path component of the library's root.
    void setState(ProjectsLibrary::RootStatus status, const QString& rootName);

    QString title() const;
    QString text() const;
    GlassButton* createButton() const { return m_create; }
    GlassButton* chooseButton() const { return m_choose; }

    static QString titleFor(ProjectsLibrary::RootStatus status, const QString& rootName);

Q_SIGNALS:
    void createDefaultRoot();
    void chooseRoot();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_text;
    GlassButton* m_create;
    GlassButton* m_choose;
};

} // namespace kestro
