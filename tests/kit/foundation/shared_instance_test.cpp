#include "kit/foundation/shared_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test has classes of its own: a shared instance belongs to its class.
std::atomic<int> racedMade{0};
struct Raced {
    Raced() { ++racedMade; }
};
constinit kit::SharedInstance<Raced> raced{[] { return std::make_shared<Raced>(); }};

TEST(SharedInstanceTest, ThreadsRacingForTheFirstUseGetOneObject) {
    std::vector<std::thread> threads;
    std::vector<Raced*> got(16, nullptr);
    std::atomic<bool> go{false};
    for (size_t i = 0; i < got.size(); ++i) {
        threads.emplace_back([&, i] {
            while (!go.load()) {
            }
            got[i] = raced.get().get();
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(racedMade.load(), 1);
    for (Raced* r : got) EXPECT_EQ(r, got.front());
}

std::vector<std::string> resets;
struct Dropped {};
struct Retired {
    std::string name = "retired";
};
struct Kept {};
struct StartedOver {
    int uses = 0;
};
constinit kit::SharedInstance<Dropped> dropped{[] {
    resets.push_back("make dropped");
    return std::make_shared<Dropped>();
}};
constinit kit::SharedInstance<Retired> retired{[] { return std::make_shared<Retired>(); },
                                               &kit::SharedInstance<Retired>::retire};
constinit kit::SharedInstance<Kept> kept{[] { return std::make_shared<Kept>(); },
                                         &kit::SharedInstance<Kept>::keep};
constinit kit::SharedInstance<StartedOver> startedOver{
    [] { return std::make_shared<StartedOver>(); },
    [](StartedOver& s) {
        // Runs outside the lock: the class's shared instance is at hand, and it is this one.
        resets.push_back(startedOver.get().get() == &s ? "start over in place" : "another one");
        s.uses = 0;
    }};

TEST(SharedInstanceTest, OneCallResetsEachTheWayItsDeclarationSays) {
    kit::resetSharedInstances();
    resets.clear();
    const auto firstDropped = dropped.get();
    const Retired* firstRetired = retired.get().get();
    const auto firstKept = kept.get();
    const auto firstStartedOver = startedOver.get();
    firstStartedOver->uses = 3;
    ASSERT_EQ(resets, std::vector<std::string>{"make dropped"});

    kit::resetSharedInstances();
    EXPECT_NE(dropped.get(), firstDropped);  // the holder keeps the old one
    EXPECT_NE(retired.get().get(), firstRetired);
    EXPECT_EQ(firstRetired->name, "retired");  // a reference handed out stays good
    EXPECT_EQ(kept.get(), firstKept);
    EXPECT_EQ(startedOver.get(), firstStartedOver);
    EXPECT_EQ(firstStartedOver->uses, 0);
    EXPECT_EQ(resets,
              (std::vector<std::string>{"make dropped", "start over in place", "make dropped"}));
}

struct PerHome {
    std::string home;
};
std::string currentHome = "a";
constinit kit::SharedInstance<PerHome> perHome{
    [] { return std::make_shared<PerHome>(PerHome{currentHome}); }};

TEST(SharedInstanceTest, AnInstanceThatNoLongerFitsIsMadeAgain) {
    auto fits = [](const PerHome& p) { return p.home == currentHome; };
    const auto a = perHome.get(fits);
    EXPECT_EQ(perHome.get(fits), a);
    currentHome = "b";
    const auto b = perHome.get(fits);
    EXPECT_EQ(b->home, "b");
    EXPECT_EQ(a->home, "a");
    EXPECT_EQ(perHome.get(), b);
}

}  // namespace
