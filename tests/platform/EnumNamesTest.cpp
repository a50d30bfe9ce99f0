#include "platform/EnumNames.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

enum class Fruit { apple, pear, plum, unnamed };

constexpr std::pair<Fruit, const char*> kRows[] = {{Fruit::apple, "apple"}, {Fruit::pear, "pear"}, {Fruit::plum, "plum"}};
constexpr EnumNames kNames(kRows);

} // namespace

TEST(EnumNames, ReadsTheTableBothWays) {
    for (const auto& [value, name] : kRows) {
        EXPECT_EQ(kNames.name(value), QLatin1String(name));
        EXPECT_EQ(kNames.value(QString::fromLatin1(name)), value);
    }
    // Names are exact: no case folding, no trimming.
    for (const char* other : {"", "Apple", " pear", "plum ", "fig"})
        EXPECT_EQ(kNames.value(QString::fromLatin1(other)), std::nullopt) << other;
    EXPECT_EQ(kNames.name(Fruit::unnamed), QString());
}

TEST(EnumNames, ReadsItsColumnsFromAWiderTable) {
    struct Row {
        Fruit fruit;
        const char* label;
        const char* stored;
    };
    constexpr std::array<Row, 2> rows{{{Fruit::apple, "Apple", "apple"}, {Fruit::plum, "Plum", "plum"}}};
    constexpr EnumNames names(rows, &Row::fruit, &Row::stored);
    EXPECT_EQ(names.name(Fruit::plum), QStringLiteral("plum"));
    EXPECT_EQ(names.value(u"apple"), Fruit::apple);
    EXPECT_EQ(names.value(u"Apple"), std::nullopt);
}
