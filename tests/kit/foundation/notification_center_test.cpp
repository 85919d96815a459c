#include "kit/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class NotificationCenterTest : public ::testing::Test {
  protected:
    kit::NotificationCenter center;
    std::vector<std::string> calls;
};

TEST_F(NotificationCenterTest, DeliversByNameAndSenderInRegistrationOrder) {
    int senderA = 0, senderB = 0;
    center.addObserver("ping", nullptr, [&](const kit::Notification& n) {
        calls.push_back("any:" + n.userInfo["k"].asString());
    });
    center.addObserver("ping", &senderA, [&](const kit::Notification& n) {
        EXPECT_EQ(n.object, &senderA);
        calls.push_back("a");
    });
    center.addObserver("", nullptr,
                       [&](const kit::Notification& n) { calls.push_back("all:" + n.name); });
    center.addObserver("pong", nullptr, [&](const kit::Notification&) { calls.push_back("pong"); });

    center.post("ping", &senderB, kit::Value(kit::Value::Dictionary{{"k", kit::Value("v")}}));
    EXPECT_EQ(calls, (std::vector<std::string>{"any:v", "all:ping"}));
    calls.clear();
    center.post("ping", &senderA);
    EXPECT_EQ(calls, (std::vector<std::string>{"any:", "a", "all:ping"}));
}

TEST_F(NotificationCenterTest, RemovalDuringDeliveryTakesEffectAtOnce) {
    kit::NotificationCenter::Token second = 0;
    kit::NotificationCenter::Token self = 0;
    self = center.addObserver("n", nullptr, [&](const kit::Notification&) {
        calls.push_back("first");
        center.removeObserver(self);    // itself
        center.removeObserver(second);  // one still to be called in this post
        // Added during a post: called from the next post on.
        center.addObserver("n", nullptr,
                           [&](const kit::Notification&) { calls.push_back("late"); });
    });
    second = center.addObserver("n", nullptr,
                                [&](const kit::Notification&) { calls.push_back("second"); });
    center.addObserver("n", nullptr, [&](const kit::Notification&) { calls.push_back("third"); });

    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    calls.clear();
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"third", "late"}));
    center.removeObserver(12345);  // unknown tokens are ignored
}

TEST_F(NotificationCenterTest, HandlersMayPostAgain) {
    center.addObserver("outer", nullptr, [&](const kit::Notification&) {
        calls.push_back("outer");
        center.post("inner");
    });
    center.addObserver("inner", nullptr,
                       [&](const kit::Notification&) { calls.push_back("inner"); });
    center.post("outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner"}));
    EXPECT_EQ(&kit::NotificationCenter::defaultCenter(), &kit::NotificationCenter::defaultCenter());
}

}  // namespace
