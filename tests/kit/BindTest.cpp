#include "kit/Bind.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

using namespace kestro;

TEST(Bind, AppliesNowAndOnEveryChangeWhileTheViewLives) {
    QObject model; // its object name stands for a model's value
    model.setObjectName("first");
    auto label = std::make_unique<QLabel>();
    int applied = 0;
    bind(&model, &QObject::objectNameChanged, label.get(), [l = label.get(), &applied](QObject& m) {
        ++applied;
        l->setText(m.objectName());
    });
    EXPECT_EQ(label->text(), "first");
    model.setObjectName("second");
    EXPECT_EQ(label->text(), "second");
    label.reset();
    model.setObjectName("third"); // the view is gone: nothing is applied
    EXPECT_EQ(applied, 2);
}
