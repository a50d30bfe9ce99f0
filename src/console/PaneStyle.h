#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kestro {

// The style of a console pane: a colour theme (a PaneTheme id) and a font.
//
// JSON form, as stored under "paneStyleDefault" in the shared suite and as a
// pane's "style" in the terminal layout: {"theme": …, "fontFamily": …,
// "fontSize": …}, "theme" required, the others written only when present.
struct PaneStyle {
    static constexpr double kDefaultFontSize = 12.5;
    // The family name that, like an absent family, means the system's
    // monospaced font.
    static inline const QString kSystemMonospaceFamily = QStringLiteral("SF Mono");
    // The shared-suite key of the default style for new panes.
    static inline const QString kDefaultKey = QStringLiteral("paneStyleDefault");

    QString theme = QStringLiteral("default");
    std::optional<QString> fontFamily;
    std::optional<double> fontSize;

    bool operator==(const PaneStyle&) const = default;

    // Theme "default", no family, no size: what a reset gives and what an
    // absent stored style means.
    static PaneStyle plainDefault() { return {}; }
    bool isPlainDefault() const { return *this == plainDefault(); }

    // The font size in points: fontSize, or 12.5.
    double pointSize() const { return fontSize.value_or(kDefaultFontSize); }
    // Whether the style asks for a family of its own (not absent, not "SF Mono").
    bool namesFamily() const { return fontFamily && *fontFamily != kSystemMonospaceFamily; }

    // Keys in the order theme, fontFamily, fontSize; compact.
    QByteArray toJson() const;
    // Requires "theme" as a string; "fontFamily" and "fontSize" may be
    // missing or null; a key of the wrong type fails the whole style.
    static std::optional<PaneStyle> fromJson(const QJsonObject& object);
    static std::optional<PaneStyle> fromJson(const QByteArray& data);

    // The default style for new panes, read from the shared suite on every
    // call (another instance's change shows at once); the plain default
    // when absent, not data, or not a style.
    static PaneStyle newPaneDefault();
    // Stores the style as the default for new panes; the plain default
    // removes the key.
    static void setNewPaneDefault(const PaneStyle& style);
};

} // namespace kestro
