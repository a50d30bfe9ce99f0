#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace kestro {

class BrowserTab;

// One listening server of the start page: a green dot and "localhost:PORT";
// a click opens it in the tab.
class ServerRow : public QAbstractButton {
    Q_OBJECT
public:
    ServerRow(qint64 port, QWidget* parent = nullptr);
    qint64 port() const { return m_port; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_port;
};

// What a browser tab shows before it has a page: a greeting and a row for
// each local server listening inside the project folder, found again every
// few seconds while the page is shown.
class StartPage : public QWidget {
    Q_OBJECT
public:
    // `projectFolder` gives the window's project folder, empty without one.
    StartPage(BrowserTab& tab, std::function<QString()> projectFolder, QWidget* parent = nullptr);

    static constexpr int kMaxRows = 8;
    static constexpr int kIntervalMs = 3000;

    // The ports found by the last scan, ascending.
    const QList<qint64>& servers() const { return m_servers; }
    QString subtitle() const;
    QList<ServerRow*> rows() const;
    // Takes a scan's ports; the rows change only when the list did.
    void setServers(const QList<qint64>& ports);

Q_SIGNALS:
    void serversChanged();
    // A scan's result arrived (changed or not).
    void scanned();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scan();

    BrowserTab& m_tab;
    std::function<QString()> m_projectFolder;
    QList<qint64> m_servers;
    QLabel* m_subtitle;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QTimer* m_next;
    bool m_scanning = false;
};

} // namespace kestro
