// The game's four background loops on virtual time: their periods, at most one loop of each kind
// however fast the game is paused and resumed, one end per game whichever way it comes, no loop
// or posted work holding on to a screen that has gone, and move work that does not pile up behind
// a slow main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "game_fixture.h"
#include "kit/foundation/runloop.h"
#include "kit/ui/application.h"

namespace {

using Game = std::shared_ptr<JGPPlayGameViewController>;
using Loop = JGPPlayGameState::Loop;

class GameLoopsTest : public retest::GameFixture {
  protected:
    static void expectOneLoopOfEachKind(const Game& game) {
        for (Loop kind : {Loop::Move, Loop::Spawn, Loop::Clock, Loop::TimeLimit}) {
            EXPECT_EQ(game->state().liveLoops(kind), 1) << int(kind);
        }
    }
    static double firstY(const Game& game) {
        return game->redEnvelopeArray().at(0)->frame().origin.y;
    }
};

TEST_F(GameLoopsTest, LoopsTickAtTheirPeriods) {
    Game game = openGame(true);
    ASSERT_TRUE(game);
    EXPECT_EQ(JGPPlayGameState::liveLoopsOfAllGames(), 0);
    game->startGame(nullptr);
    settle();
    expectOneLoopOfEachKind(game);

    advance(0.19);
    EXPECT_EQ(firstY(game), 568 - 19 * 5);  // a move pass every 10 ms
    EXPECT_EQ(game->redEnvelopeArray().size(), 1u);
    advance(0.01);
    EXPECT_EQ(game->redEnvelopeArray().size(), 2u);  // a spawn every 200 ms
    advance(0.79);
    EXPECT_EQ(game->gameTimer(), 0);
    advance(0.01);
    EXPECT_EQ(game->gameTimer(), 1);  // a second every second
    EXPECT_EQ(game->redEnvelopeArray().size(), 6u);
    EXPECT_EQ(firstY(game), 568 - 100 * 5);

    game->stopGame(nullptr);
    settle();
    EXPECT_EQ(JGPPlayGameState::liveLoopsOfAllGames(), 0);
}

TEST_F(GameLoopsTest, PausingAndResumingWithinOnePeriodLeavesOneLoopOfEachKind) {
    Game game = openGame(true);
    ASSERT_TRUE(game);
    game->startGame(nullptr);
    settle();
    for (int i = 0; i < 60; ++i) {
        // Pause and "go on", or an end and "again", each faster than any loop's period.
        if (i % 3 == 2) {
            EXPECT_TRUE(game->endGame(nullptr));
        } else {
            game->stopGame(nullptr);
        }
        game->startGame(nullptr);
        advance(0.0001);  // 6 ms in all: no loop has reached its first tick
    }
    settle();
    expectOneLoopOfEachKind(game);
    EXPECT_EQ(JGPPlayGameState::liveLoopsOfAllGames(), 4);

    const double y = firstY(game);
    const size_t spawned = game->redEnvelopeArray().size();
    advance(1.0);
    EXPECT_EQ(game->gameTimer(), 1);
    EXPECT_EQ(firstY(game), y - 100 * 5);
    EXPECT_EQ(game->redEnvelopeArray().size(), spawned + 5);
    expectOneLoopOfEachKind(game);
}

TEST_F(GameLoopsTest, EndsMetAtOneMomentEndTheGameOnce) {
    // At 30 s the spawn tick finds a score of 100 and the clock tick reaches the time limit.
    Game game = openGame(true);
    ASSERT_TRUE(game);
    game->startGame(nullptr);
    settle();
    advance(29.9);
    auto button = kit::Button::make();
    button->setTag(0);
    for (int i = 0; i < 100; ++i) game->clickRedEnvelope(button.get());
    advance(0.1);
    EXPECT_TRUE(game->gameOver());
    EXPECT_FALSE(game->endGame(nullptr));
    ASSERT_TRUE(game->singleLable());
    EXPECT_EQ(game->singleLable()->text(), JGPPlayGameViewController::resultMarkup(100, false));
    EXPECT_EQ(JGPPlayGameState::liveLoopsOfAllGames(), 0);

    // The main thread and other threads at once, many times over: one end per game.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        game->startGame(nullptr);
        settle();
        for (int i = 0; i < round; ++i) game->clickRedEnvelope(button.get());
        settle();
        std::atomic<int> ended{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([&] {
                while (!go) {
                }
                if (game->endGame(nullptr)) ++ended;
            });
        }
        go = true;
        if (game->endGame(nullptr)) ++ended;
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(ended.load(), 1);
        EXPECT_EQ(kit::RunLoop::main().postedWorkCount(), 2u);  // one result, one reset
        settle();
        EXPECT_EQ(game->singleLable()->text(), JGPPlayGameViewController::resultMarkup(round, false));
        EXPECT_EQ(game->singleScore(), 0);
    }
}

TEST_F(GameLoopsTest, LeavingWhileTheLoopsRunLetsTheScreenGo) {
    for (bool quit : {true, false}) {
        SCOPED_TRACE(quit);
        kit::Application::shared().reset();
        resetServices();
        Game game = openGame(false);
        ASSERT_TRUE(game);
        game->startGame(nullptr);
        settle();
        clock().advanceWhileMainThreadIsBusy(1.0);  // moves, spawns and a tick wait to be shown
        ASSERT_GT(kit::RunLoop::main().postedWorkCount(), 0u);
        std::weak_ptr<JGPPlayGameViewController> weak = game;
        if (quit) {
            game->actionBack(nullptr);
        } else {
            // The screen goes without being told.
            kit::Application::shared().reset();
            delegate_.reset();
        }
        game.reset();
        EXPECT_TRUE(weak.expired());
        settle();
        EXPECT_EQ(JGPPlayGameState::liveLoopsOfAllGames(), 0);
        advance(2);
        EXPECT_EQ(kit::RunLoop::main().postedWorkCount(), 0u);
    }
}

TEST_F(GameLoopsTest, MovePassesJoinWhileTheMainThreadIsHeldUp) {
    Game game = openGame(true);
    ASSERT_TRUE(game);
    game->startGame(nullptr);
    settle();
    const double y = firstY(game);
    clock().advanceWhileMainThreadIsBusy(1.0);
    // A hundred passes wait as one, beside five spawns and one clock tick.
    EXPECT_LE(kit::RunLoop::main().postedWorkCount(), 7u);
    settle();
    EXPECT_EQ(firstY(game), y - 100 * 5);
    advance(0.01);
    EXPECT_EQ(firstY(game), y - 101 * 5);
    EXPECT_EQ(game->redEnvelopeArray().size(), 6u);
}

}  // namespace
