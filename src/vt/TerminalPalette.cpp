#include "vt/TerminalPalette.h"

#include "platform/ColorMath.h"

#include <array>
#include <optional>
#include <utility>

namespace kestro::TerminalPalette {

namespace {

// Made for backgrounds near #1A1A1C: every colour well clear of its least
// contrast there, bright forms lighter than their normal ones.
constexpr std::uint32_t kDark[16] = {
    0x000000, 0xF2706A, 0x5FC46A, 0xD9B84A, 0x6F9FF2, 0xCB80DA, 0x4FC2CC, 0xCFCFD2,
    0x8A8A90, 0xFF8A82, 0x86E291, 0xF2D66E, 0x98BBFF, 0xE6A2F2, 0x7CE0E8, 0xFFFFFF,
};

// Made for backgrounds near #F7F7F8: white and bright white become the
// greys light-background terminals draw them in; bright forms are the
// deeper shades, which read as the stronger ones on paper.
constexpr std::uint32_t kLight[16] = {
    0x000000, 0xB3261E, 0x2A7A30, 0x7A5C00, 0x1F5AB8, 0x8A3399, 0x0B6F78, 0x5A5A5E,
    0x7C7C80, 0xA1201A, 0x236A28, 0x6A5000, 0x1A4CA0, 0x772B85, 0x0A5F66, 0x3A3A3E,
};

// The contrast a cell background gives the pane colour it is made for;
// text on it is brought to 4.5:1 in any case.
constexpr double kGroundContrast = 4.7;

QColor fromRgb(std::uint32_t rgb) { return QColor::fromRgb(QRgb(0xFF000000u | rgb)); }

// The last few answers for given colours: every pane of a window asks for
// the same ones, each a few hundred contrast searches to make.
template <typename Key, typename Value, std::size_t N = 4>
class Recent {
public:
    template <typename Make>
    const Value& get(const Key& key, Make&& make) {
        for (const auto& entry : m_entries)
            if (entry && entry->first == key)
                return entry->second;
        auto& slot = m_entries[m_next];
        m_next = (m_next + 1) % N;
        slot.emplace(key, make());
        return slot->second;
    }

private:
    std::array<std::optional<std::pair<Key, Value>>, N> m_entries;
    std::size_t m_next = 0;
};

} // namespace

QColor standard(int index) { return fromRgb(kDark[index & 15]); }

namespace {

Grounds makeGrounds(const QColor& background, const QColor& foreground) {
    const bool lightPane = ColorMath::relativeLuminance(background) >= ColorMath::relativeLuminance(foreground);
    const QColor& lightEnd = lightPane ? background : foreground;
    const QColor& darkEnd = lightPane ? foreground : background;
    Grounds grounds;
    for (int i = 0; i < 16; ++i) {
        const QColor color = standard(i);
        // In whole steps, as they are drawn.
        const QColor light = i == 0 ? color : ColorMath::reaching(color, darkEnd, kGroundContrast);
        grounds.light[std::size_t(i)] = QColor::fromRgb(light.rgb());
        grounds.dark[std::size_t(i)] = QColor::fromRgb(ColorMath::reaching(color, lightEnd, kGroundContrast).rgb());
    }
    return grounds;
}

Colors makeColors(const QColor& background) {
    // Light where dark ink reads better than white, as the pane themes count it.
    const bool light = ColorMath::inkOn(background) != QColor(Qt::white);
    const std::uint32_t* base = light ? kLight : kDark;
    Colors colors;
    for (int i = 0; i < 16; ++i) {
        const QColor color = fromRgb(base[i]);
        colors[std::size_t(i)] =
            i == 0 ? color : ColorMath::reaching(color, background, i == 8 ? kDimContrast : kTextContrast);
    }
    return colors;
}

} // namespace

Grounds groundsFor(const QColor& background, const QColor& foreground) {
    thread_local Recent<std::pair<QColor, QColor>, Grounds> recent;
    return recent.get({background, foreground}, [&] { return makeGrounds(background, foreground); });
}

Colors forBackground(const QColor& background) {
    thread_local Recent<QColor, Colors> recent;
    return recent.get(background, [&] { return makeColors(background); });
}

} // namespace kestro::TerminalPalette
