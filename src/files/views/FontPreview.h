#pragma once

#include <QByteArray>
#include <QRawFont>
#include <QWidget>

namespace kestro {

// A font file drawn as a sample: its family name, the alphabet and digits at
// growing sizes. The font is read only while the sample is shown, and only
// for the sample: it never enters the application's font database, where a
// file of the same family as the interface's font (or a damaged copy of
// it) would change every text of the application.
class FontPreview : public QWidget {
    Q_OBJECT
public:
    FontPreview(QByteArray data, QWidget* parent = nullptr);
    // The font's family, once shown; empty when it did not load.
    QString family() const { return m_family; }
    // Whether the font is read (while shown).
    bool isLoaded() const { return m_font.isValid(); }
    // What a file that is no font says.
    static QString unreadable() { return QStringLiteral("This font is damaged or in a format that can’t be shown."); }

Q_SIGNALS:
    // The bytes are no font that can be read.
    void failed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QByteArray m_data;
    QRawFont m_font;
    QString m_family;
};

} // namespace kestro
