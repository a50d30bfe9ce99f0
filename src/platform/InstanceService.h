#pragma once

#include <QObject>
#include <QStringList>

namespace kestro {

// The object a running instance serves on the session bus under its own
// name (Bus::nameFor): Activate() brings it forward, Open(as) hands it URLs,
// OpenTrusted(as, s) hands it URLs that Kestro made itself (the second
// argument is the link token, LinkToken), and the properties Folder and BundleId say which instance it is. Requests
// arrive as signals on the main thread.
class InstanceService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quillmoor.kestro.Instance")
    Q_PROPERTY(QString Folder READ folder)
    Q_PROPERTY(QString BundleId READ bundleId)

public:
    InstanceService(QString bundleIdentifier, QString folder, QObject* parent = nullptr);
    ~InstanceService() override;

    // Serves the object and takes the name. False when there is no session
    // bus or another process owns the name already (nothing is served then).
    bool claim();
    bool isClaimed() const { return m_claimed; }

    QString folder() const { return m_folder; }
    QString bundleId() const { return m_bundleId; }

public Q_SLOTS:
    Q_SCRIPTABLE void Activate();
    Q_SCRIPTABLE void Open(const QStringList& urls);
    // With a wrong token the URLs count as anyone's, as by Open().
    Q_SCRIPTABLE void OpenTrusted(const QStringList& urls, const QString& token);

Q_SIGNALS:
    void activateRequested();
    // `trusted`: the request carried the link token.
    void openRequested(const QStringList& urls, bool trusted);

private:
    QString m_bundleId;
    QString m_folder;
    bool m_claimed = false;
};

} // namespace kestro
