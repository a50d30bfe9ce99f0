#include "kit/UnavailableView.h"

#include "support/TestSupport.h"

#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

using namespace kestro;

// The title and description wrap at the width the view offers, not at the
// narrow width a wrapping label would pick for itself: a short sentence in
// a wide view stays on one line, and a long one in a narrow view wraps
// within it.
TEST(UnavailableView, TextWrapsAtTheViewsWidth) {
    const QString shortText = QStringLiteral("This PDF is protected by a password.");
    const QString longText = shortText.repeated(6);
    const struct {
        QString text;
        int width;
        bool oneLine;
    } cases[] = {{shortText, 700, true}, {longText, 300, false}};
    for (const auto& c : cases) {
        UnavailableView view;
        view.setSymbol(QStringLiteral("doc"));
        view.setTitle(QStringLiteral("locked.pdf"));
        view.setDescription(c.text);
        view.resize(c.width, 500);
        view.show();
        ASSERT_TRUE(test::waitFor([&] { return view.isVisible(); }));
        QLabel* description = nullptr;
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->text() == c.text)
                description = label;
        ASSERT_TRUE(description);
        const QFontMetrics metrics(description->font());
        EXPECT_LE(description->geometry().right(), c.width) << c.width;
        if (c.oneLine)
            EXPECT_LT(description->height(), 2 * metrics.lineSpacing()) << description->width();
        else
            EXPECT_GT(description->width(), c.width / 2) << "wraps in the width offered";
    }
}
