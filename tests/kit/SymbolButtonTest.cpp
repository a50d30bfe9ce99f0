#include "kit/SymbolButton.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// A screen reader hears what the button does as its name and the key that
// does the same, in the help's trailing brackets, as its description.
TEST(SymbolButton, SplitsTheHelpIntoNameAndKey) {
    struct Case {
        const char* help;
        const char* name;
        const char* description;
    };
    const Case cases[] = {
        {"New Terminal Tab (Ctrl+T)", "New Terminal Tab", "Ctrl+T"},
        {"Close \t (Esc)", "Close", "Esc"},
        {"Find (in page) (Ctrl+F)", "Find (in page)", "Ctrl+F"},
        {"(Ctrl+K)", "", "Ctrl+K"},
        {"Back ()", "Back", ""},
        {"More", "More", ""},
        {"Wrap (a(b)", "Wrap (a", "b"},
        {"Odd (a) b", "Odd (a) b", ""},
        {"Half)", "Half)", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.help);
        SymbolButton button(QStringLiteral("plus"), QString::fromUtf8(c.help), QSize(20, 20), 10);
        EXPECT_EQ(button.accessibleName(), QString::fromUtf8(c.name));
        EXPECT_EQ(button.accessibleDescription(), QString::fromUtf8(c.description));
    }
}

} // namespace
} // namespace kestro
