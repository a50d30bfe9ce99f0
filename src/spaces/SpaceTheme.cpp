#include "spaces/SpaceTheme.h"

#include "platform/ColorMath.h"
#include "platform/Paths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <unicode/uchar.h>

namespace kestro {

namespace {

// The last component of the standardized path; "/" for the root folder.
QString lastPathComponent(const QString& folder) {
    const QString path = Paths::standardized(folder);
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool isLetterOrNumber(const QString& grapheme) {
    const char32_t c = grapheme.toUcs4().value(0);
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)
        || u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

QColor rgb255(int r, int g, int b) { return QColor::fromRgb(r, g, b); }

} // namespace

SpaceColor SpaceTheme::automaticColor(const QString& folderName) {
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : folderName.toLower().toUtf8()) {
        hash ^= quint8(byte);
        hash *= 0x100000001b3ULL;
    }
    return SpaceColors::all()[hash % SpaceColors::all().size()];
}

SpaceTheme SpaceTheme::automatic(const QString& folder) {
    SpaceTheme theme;
    theme.icon = SpaceIcon::monogram();
    theme.color = automaticColor(lastPathComponent(folder));
    return theme;
}

QString SpaceTheme::monogram(const QString& name) {
    QStringList initials;
    bool inWord = false;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype start = 0;
    while (initials.size() < 2) {
        const qsizetype end = graphemes.toNextBoundary();
        if (end < 0)
            break;
        const QString grapheme = name.mid(start, end - start);
        start = end;
        if (!isLetterOrNumber(grapheme)) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            initials.append(grapheme.toUpper());
        }
    }
    return initials.isEmpty() ? QStringLiteral("A") : initials.join(QString());
}

QString SpaceTheme::displayName(const QString& folder) const {
    const QString trimmed = name.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? lastPathComponent(folder) : trimmed;
}

QColor SpaceTheme::accent() const {
    return customColor ? customColor->color() : SpaceColors::color(color);
}

QColor SpaceTheme::frameColor(bool dark, double lift) const {
    const double t = intensity;
    const double a2 = 2 * std::min(t, 0.5);
    const double b = 2 * std::max(t - 0.5, 0.0);
    QColor base;
    double low = 0;
    double high = 0;
    if (dark) {
        base = ColorMath::blend(rgb255(10, 10, 11), rgb255(23, 23, 26), a2);
        low = 0.04 + 0.45 * a2;
        high = 0.49 + 0.21 * b;
    } else {
        base = rgb255(243, 243, 245);
        low = 0.08 + 0.34 * a2;
        high = 0.42 + 0.20 * b;
    }
    QColor washed = ColorMath::blend(base, accent(), t < 0.5 ? low : high);
    if (lift == 0)
        return washed;
    float h = 0, s = 0, v = 0, alpha = 1;
    washed.getHsvF(&h, &s, &v, &alpha);
    return QColor::fromHsvF(std::max(h, 0.0f), s, float(std::clamp(double(v) + lift, 0.0, 1.0)), alpha);
}

std::optional<QByteArray> SpaceTheme::toJson() const {
    const bool finite = std::isfinite(intensity) && std::isfinite(grain)
        && (!customColor
            || (std::isfinite(customColor->hue) && std::isfinite(customColor->saturation)
                && std::isfinite(customColor->brightness)));
    if (!finite)
        return std::nullopt;
    QJsonObject o;
    if (name)
        o.insert(QStringLiteral("name"), *name);
    o.insert(QStringLiteral("icon"), icon.toJson());
    o.insert(QStringLiteral("color"), SpaceColors::rawValue(color));
    o.insert(QStringLiteral("appearance"), SpaceAppearances::rawValue(appearance));
    o.insert(QStringLiteral("intensity"), intensity);
    o.insert(QStringLiteral("grain"), grain);
    if (customColor)
        o.insert(QStringLiteral("customColor"), customColor->toJson());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<SpaceTheme> SpaceTheme::fromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    SpaceTheme theme;

    const QJsonValue name = o.value(QStringLiteral("name"));
    if (name.isString())
        theme.name = name.toString();
    else if (!name.isNull() && !name.isUndefined())
        return std::nullopt;

    if (auto icon = SpaceIcon::fromJson(o.value(QStringLiteral("icon"))))
        theme.icon = *icon;
    if (auto color = SpaceColors::fromRawValue(o.value(QStringLiteral("color")).toString()))
        theme.color = *color;
    if (auto appearance = SpaceAppearances::fromRawValue(o.value(QStringLiteral("appearance")).toString()))
        theme.appearance = *appearance;
    if (const QJsonValue v = o.value(QStringLiteral("intensity")); v.isDouble())
        theme.intensity = v.toDouble();
    if (const QJsonValue v = o.value(QStringLiteral("grain")); v.isDouble())
        theme.grain = v.toDouble();
    theme.customColor = CustomColor::fromJson(o.value(QStringLiteral("customColor")));
    return theme;
}

} // namespace kestro
