#pragma once

#include <QByteArray>
#include <QWidget>

namespace kestro {

// A font file drawn as a sample: its family name, the alphabet and digits at
// growing sizes. The font is in the application's font database only while
// the sample is shown.
class FontPreview : public QWidget {
    Q_OBJECT
public:
    FontPreview(QByteArray data, QWidget* parent = nullptr);
    ~FontPreview() override;
    // The family the font registered, once shown; empty when it did not load.
    QString family() const { return m_family; }
    bool isRegistered() const { return m_fontId >= 0; }
    // What a file that is no font says.
    static QString unreadable() { return QStringLiteral("This font is damaged or in a format that can’t be shown."); }

Q_SIGNALS:
    // The bytes are no font the database takes.
    void failed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void unregister();
    QByteArray m_data;
    int m_fontId = -1;
    QString m_family;
};

} // namespace kestro
