#include "platform/HandlerScope.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {
// A sender whose signal the test raises: objectNameChanged, on every new name.
struct Sender : QObject {
    int n = 0;
    void fire() { setObjectName(QString::number(++n)); }
};
} // namespace

// A handler connected through a scope runs until the scope is cut, and never after; a scope
// nested in another is cut with it.
TEST(HandlerScope, CutEndsEveryHandlerConnectedThroughIt)
{
    Sender sender;
    HandlerScope outer;
    auto inner = std::make_unique<HandlerScope>(&outer);
    int outerRuns = 0, innerRuns = 0;
    outer.on(&sender, &QObject::objectNameChanged, [&] { ++outerRuns; });
    inner->on(&sender, &QObject::objectNameChanged, [&] { ++innerRuns; });
    sender.fire();
    EXPECT_EQ(outerRuns, 1);
    EXPECT_EQ(innerRuns, 1);

    inner->cut();
    EXPECT_TRUE(inner->isCut());
    EXPECT_FALSE(outer.isCut());
    sender.fire();
    EXPECT_EQ(outerRuns, 2);
    EXPECT_EQ(innerRuns, 1);

    inner = std::make_unique<HandlerScope>(&outer);
    inner->on(&sender, &QObject::objectNameChanged, [&] { ++innerRuns; });
    outer.cut();
    EXPECT_TRUE(inner->isCut());
    sender.fire();
    EXPECT_EQ(outerRuns, 2);
    EXPECT_EQ(innerRuns, 1);
    // Connecting through a cut scope connects nothing.
    EXPECT_FALSE(outer.on(&sender, &QObject::objectNameChanged, [&] { ++outerRuns; }));
    inner.reset(); // a nested scope outliving the cut of its enclosing one goes quietly
}

TEST(HandlerScope, DestroyingTheScopeCutsIt)
{
    Sender sender;
    int runs = 0;
    {
        HandlerScope scope;
        scope.on(&sender, &QObject::objectNameChanged, [&] { ++runs; });
    }
    sender.fire();
    EXPECT_EQ(runs, 0);
}
