// The game screen: its set-up for one and two players, spawning and moving, taps, pause, the end
// of a game with its result lines, the reset for "again", and leaving. The screen is 320 × 568:
// envelope views are 70 × 80, columns start at x 5, 85, 165 and 245.
#include <gtest/gtest.h>

#include <numbers>

#include "app/AppConfigurationManager.h"
#include "game_fixture.h"
#include "kit/graphics/color.h"
#include "kit/graphics/image.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/layer_transform.h"
#include "kit/ui/application.h"
#include "kit/ui/navigation_controller.h"
#include "ui/FrameExtension.h"

namespace {

using Game = std::shared_ptr<JGPPlayGameViewController>;
using Envelope = std::shared_ptr<JGPRedEnvelopeView>;

// These fixture helpers drive one game controller: they start it, pick its newest envelopes, tap
// by view or by kind, and read overlay pictures, bar styling and stacking order.
class PlayGameTest : public retest::GameFixture {
  protected:
    // Starts (or resumes) the game and lets the overlay go.
    void start(const Game& game) {
        game->startGame(nullptr);
        settle();
    }

    // A fromEnd of 0 is the newest envelope and 1 the one before it; at() throws std::out_of_range
    // when fromEnd is not below the count, including on an empty array, where the index wraps.
    static const Envelope& last(const Game& game, size_t fromEnd = 0) {
        const auto& all = game->redEnvelopeArray();
        return all.at(all.size() - 1 - fromEnd);
    }

    static void tap(const Envelope& envelope) {
        envelope->button()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    }

    // A tap on a button of a kind, as if on an envelope view of that kind.
    static void tapKind(const Game& game, int kind, int times = 1) {
        // A throwaway button whose tag is the kind stands in for an envelope's button, so the tap
        // skips hit testing and position; the tests use tags 0 and 1 for the lower and upper
        // sides' envelopes and tags 2 and 3 for their bombs.
        auto button = kit::Button::make();
        button->setTag(kind);
        for (int i = 0; i < times; ++i) game->clickRedEnvelope(button.get());
    }

    static std::string image(const kit::ButtonPtr& button) {
        // Matches the normal-state picture against the four overlay pictures; any other picture
        // gives "?", so a mismatch shows in the failure text.
        for (const char* name : {"start", "go_on", "again", "quit"}) {
            if (button->imageForState(kit::ControlState::Normal) == kit::Image::named(name)) {
                return name;
            }
        }
        return "?";
    }

    // A null view counts as not shown, which lets the checks cover labels that only exist after a
    // game ends.
    static bool shown(const kit::ViewPtr& view) { return view && !view->isHidden(); }

    // A header's bar: stretched `scale` times down, in its side's colours.
    static void expectBar(const std::shared_ptr<JGPCountView>& header, double scale,
                          const char* progress, const char* track) {
        const kit::ProgressViewPtr& bar = header->progressView();
        // Only the y scale is stretched; the x scale stays 1.
        EXPECT_EQ(bar->layerTransform(), kit::LayerTransform::makeScale(1, scale));
        EXPECT_EQ(bar->progressTintColor(), kit::colorWithHexString(progress));
        EXPECT_EQ(bar->trackTintColor(), kit::colorWithHexString(track));
    }

    static size_t indexIn(const kit::ViewPtr& parent, const kit::ViewPtr& child) {
        const auto& subs = parent->subviews();
        // Gives the position in the subviews array, where a later index is drawn in front; a view
        // that is not a direct child gives the array's size.
        return static_cast<size_t>(std::find(subs.begin(), subs.end(), child) - subs.begin());
    }
};

TEST_F(PlayGameTest, SettingsTextsGiveTheGamesLengthAndSpeed) {
    // An empty or unknown time text falls back to 60 seconds, and an empty speed text falls back
    // to 3.
    const std::pair<const char*, int64_t> times[] = {{"30秒", 30}, {"60秒", 60}, {"", 60}, {"x", 60}};
    for (const auto& [text, seconds] : times) {
        EXPECT_EQ(JGPPlayGameViewController::timeForSetting(text), seconds) << text;
    }
    const std::pair<const char*, int> speeds[] = {{"慢", 1}, {"中", 2}, {"快", 3}, {"", 3}};
    for (const auto& [text, speed] : speeds) {
        EXPECT_EQ(JGPPlayGameViewController::speedForSetting(text), speed) << text;
    }
    AppConfigurationManager::sharedInstance()->saveGameTime("60秒");
    AppConfigurationManager::sharedInstance()->saveGameSpeed("中");
    Game game = openGame(true);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->time(), 60);
    EXPECT_EQ(game->speed(), 2);
}

TEST_F(PlayGameTest, OnePlayerHasTheWholeScreen) {
    Game game = openGame(true);
    ASSERT_TRUE(game);
    EXPECT_TRUE(delegate_->nav()->isNavigationBarHidden());
    EXPECT_TRUE(kit::ViewController::isStatusBarHidden());
    EXPECT_EQ(game->gameViewType(), 0);
    EXPECT_TRUE(game->shouldAnimate());
    EXPECT_TRUE(game->nextRedEnvelope());
    EXPECT_FALSE(game->gameOver());
    // With nothing saved, a new game runs for 30 seconds at speed 1.
    EXPECT_EQ(game->time(), 30);
    EXPECT_EQ(game->speed(), 1);

    EXPECT_EQ(game->singleView()->frame(), screen());
    EXPECT_TRUE(game->doubleView()->isHidden());
    EXPECT_FALSE(game->doubleCountView());
    EXPECT_FALSE(game->doubleGameTime());
    // In one-player mode the upper half's header and clock are not made, so both pointers are
    // null.
    EXPECT_EQ(game->singleCountView()->frame(), (kit::Rect{0, 0, 320, 50}));
    EXPECT_EQ(game->singleGameTime()->superview(), game->singleView());
    // The clock ends at x 320 and y 566, in the lower right corner.
    EXPECT_EQ(game->singleGameTime()->frame(), (kit::Rect{260, 543, 60, 23}));
    EXPECT_EQ(game->singleGameTime()->text(), "00:00");
    EXPECT_EQ(game->singleGameTime()->textColor(), kit::Color::white());
    // The button is 50 × 50 at the lower left: 518 + 50 = 568.
    EXPECT_EQ(game->pauseButton()->frame(), (kit::Rect{0, 518, 50, 50}));
    // The one-player bar is stretched 20 times, against 7 in each half of a two-player game.
    expectBar(game->singleCountView(), 20, "#FFBB00", "#424242");

    // The hidden bar's back button, never seen, leaves the screen as quit does.
    auto back = std::dynamic_pointer_cast<kit::Button>(
        game->navigationItem()->leftBarButtonItem()->customView());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->titleForState(kit::ControlState::Normal), "返回");
    EXPECT_EQ(back->bounds().size, (kit::Size{50, 50}));

    // The start overlay, in front of everything the game put on the screen.
    const kit::ViewPtr root = game->view();
    EXPECT_EQ(game->alphaView()->frame(), screen());
    EXPECT_EQ(game->alphaView()->alpha(), 0.5);
    EXPECT_TRUE(shown(game->alphaView()));
    // Both buttons are 106 wide with 44 on the outer sides (44 + 106 + 20 + 106 + 44 = 320), and
    // 217 + 134 / 2 = 284 centres them on the screen's middle line.
    EXPECT_EQ(game->startButton()->frame(), (kit::Rect{44, 217, 106, 134}));
    EXPECT_EQ(game->endButton()->frame(), (kit::Rect{170, 217, 106, 134}));
    EXPECT_EQ(image(game->startButton()), "start");
    EXPECT_EQ(image(game->endButton()), "quit");
    EXPECT_LT(indexIn(root, game->singleCountView()), indexIn(root, game->alphaView()));
    EXPECT_LT(indexIn(root, game->pauseButton()), indexIn(root, game->alphaView()));
    EXPECT_GT(indexIn(root, game->startButton()), indexIn(root, game->alphaView()));

    // One envelope waits still, out of sight, below the play area.
    ASSERT_EQ(game->redEnvelopeArray().size(), 1u);
    // A y of 568 is the screen's bottom edge, so the view starts just out of sight; before the
    // start, an advance moves nothing.
    EXPECT_EQ(last(game)->frame(), (kit::Rect{5, 568, 70, 80}));
    EXPECT_EQ(last(game)->superview(), game->singleView());
    advance(1);
    EXPECT_EQ(last(game)->frame().origin.y, 568);
}

TEST_F(PlayGameTest, TwoPlayersFaceEachOtherAndTheUpperHalfTurnsOnce) {
    Game game = openGame(false);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->gameViewType(), 1);
    // 284 is half of 568: the lower half starts at the middle line, and the upper half above it is
    // turned by π.
    EXPECT_EQ(game->constraint()->constant(), 284);
    EXPECT_EQ(game->singleView()->frame(), (kit::Rect{0, 284, 320, 284}));
    EXPECT_EQ(game->doubleView()->bounds(), (kit::Rect{0, 0, 320, 284}));
    EXPECT_DOUBLE_EQ(game->doubleView()->layerTransform().rotation, std::numbers::pi);
    EXPECT_TRUE(game->singleView()->clipsToBounds());
    EXPECT_TRUE(game->doubleView()->clipsToBounds());

    EXPECT_EQ(game->singleCountView()->frame(), (kit::Rect{0, 284, 320, 50}));
    EXPECT_EQ(game->doubleCountView()->bounds().size, (kit::Size{320, 50}));
    // A 50-high header centred at y 259 spans 234 to 284, resting on the middle line from above.
    EXPECT_EQ(game->doubleCountView()->center(), (kit::Point{160, 259}));
    EXPECT_DOUBLE_EQ(game->doubleCountView()->layerTransform().rotation, std::numbers::pi);
    EXPECT_EQ(game->doubleCountView()->gameScore()->textColor(), kit::Color::black());
    expectBar(game->singleCountView(), 7, "#FFBB00", "#424242");
    expectBar(game->doubleCountView(), 7, "#FF5F01", "#CCCCCC");
    // Both bars lie 6 points down in their headers, stretched about their drawn track.
    for (const auto& header : {game->singleCountView(), game->doubleCountView()}) {
        EXPECT_EQ(header->progressView()->center().y, 6 + kit::ProgressView::kBarHeight / 2);
    }
    // Unlike the one-player case, the lower clock sits on the root view rather than on the lower
    // half.
    EXPECT_EQ(game->singleGameTime()->superview(), game->view());
    EXPECT_EQ(game->singleGameTime()->frame(), (kit::Rect{260, 543, 60, 23}));
    // A centre at half the clock's 60 × 23 size puts its frame at the origin of its parent.
    EXPECT_EQ(game->doubleGameTime()->center(), (kit::Point{30, 11.5}));
    EXPECT_DOUBLE_EQ(game->doubleGameTime()->layerTransform().rotation, std::numbers::pi);
    // Each clock stands out on its half: white on the dark lower one, black on the light upper.
    EXPECT_EQ(game->singleGameTime()->textColor(), kit::Color::white());
    EXPECT_EQ(game->doubleGameTime()->textColor(), kit::Color::black());

    // The first draw (column 1) placed a mirrored pair at the middle line.
    ASSERT_EQ(game->redEnvelopeArray().size(), 2u);
    // A y of 284 equals each half's height, so both views start at their own half's bottom edge;
    // both halves clip, so neither view shows yet.
    EXPECT_EQ(last(game, 1)->frame(), (kit::Rect{5, 284, 70, 80}));
    EXPECT_EQ(last(game, 1)->superview(), game->singleView());
    EXPECT_EQ(last(game)->frame(), (kit::Rect{85, 284, 70, 80}));
    EXPECT_EQ(last(game)->superview(), game->doubleView());

    // A second build makes nothing new and turns nothing further; it puts both clocks at 0.
    const auto header = game->doubleCountView();
    const auto clock = game->doubleGameTime();
    const size_t subviews = game->view()->subviews().size();
    // Putting 7 on the upper clock first shows that the second build really resets it.
    game->gameTime(7);
    settle();
    EXPECT_EQ(game->doubleGameTime()->text(), "00:07");
    game->showGameView(1);
    settle();
    EXPECT_EQ(game->doubleCountView(), header);
    EXPECT_EQ(game->doubleGameTime(), clock);
    // An equal subview count shows that no second header or clock was added to the root view.
    EXPECT_EQ(game->view()->subviews().size(), subviews);
    EXPECT_DOUBLE_EQ(game->doubleView()->layerTransform().rotation, std::numbers::pi);
    EXPECT_EQ(game->singleGameTime()->text(), "00:00");
    EXPECT_EQ(game->doubleGameTime()->text(), "00:00");
}

TEST_F(PlayGameTest, ColumnDrawsPlaceTheSingleViewAndItsMirroredPartner) {
    Game game = openGame(false);
    ASSERT_TRUE(game);
    // Each row holds a column, a lower x and a partner x: the lower x is 5 + 80 × (column − 1),
    // and the partner takes the other column of its pair, 1 with 2 and 3 with 4.
    const int cases[][3] = {{1, 5, 85}, {2, 85, 5}, {3, 165, 245}, {4, 245, 165}};
    for (const auto& [column, singleX, partnerX] : cases) {
        SCOPED_TRACE(column);
        // The draw's first value picks the column, and a second value of 1 makes an ordinary
        // envelope.
        drawDice({{column, 1}});
        game->newNextRedEnvelope();
        settle();
        EXPECT_EQ(last(game, 1)->frame().origin, (kit::Point{double(singleX), 284}));
        EXPECT_EQ(last(game, 1)->gameType(), 0);
        EXPECT_EQ(last(game)->frame().origin, (kit::Point{double(partnerX), 284}));
        EXPECT_EQ(last(game)->gameType(), 1);
        // Tag 1 marks the upper side's envelope kind, as tapKind uses it.
        EXPECT_EQ(last(game)->button()->tag(), 1);
    }
}

TEST_F(PlayGameTest, AFiveDrawsABombAndTheEleventhBombDrawPlacesNothing) {
    Game game = openGame(true);
    ASSERT_TRUE(game);
    for (int roll = 1; roll <= 10; ++roll) {
        drawDice({{3, roll}});
        game->newNextRedEnvelope();
        settle();
        // Among rolls 1 to 10 only 5 gives kind 2, a bomb, and the kind and the button tag agree
        // for every roll.
        const int kind = roll == 5 ? 2 : 0;
        EXPECT_EQ(last(game)->gameType(), kind) << roll;
        EXPECT_EQ(last(game)->button()->tag(), kind) << roll;
        EXPECT_EQ(last(game)->frame().origin.x, 165) << roll;
    }
    EXPECT_EQ(game->boom(), 1);
    drawDice({{2, 5}});
    // The one scripted draw serves all eleven calls, each counted as a bomb, so boom goes from 1
    // to 12.
    for (int draw = 2; draw <= 12; ++draw) game->newNextRedEnvelope();
    settle();
    EXPECT_EQ(game->boom(), 12);
    size_t bombs = 0;
    for (const auto& envelope : game->redEnvelopeArray()) bombs += envelope->gameType() == 2;
    // There are ten bombs in all: the one from the rolls and nine of the eleven draws, because
    // once ten bombs stand, further bomb draws still raise boom but place nothing. The array holds
    // the opening envelope, the ten rolled ones and those nine, 20 in all.
    EXPECT_EQ(bombs, 10u);
    EXPECT_EQ(game->redEnvelopeArray().size(), 1u + 10u + 9u);
}

TEST_F(PlayGameTest, EnvelopesRiseByTheStepOfTheSpeed) {
    // The three speeds rise by 5, 9 and 13 points per tick; there is one tick every 0.01 s, so 0.1
    // s in all makes ten steps.
    const std::pair<const char*, double> cases[] = {{"慢", 5}, {"中", 9}, {"快", 13}};
    for (const auto& [speed, step] : cases) {
        SCOPED_TRACE(speed);
        kit::Application::shared().reset();
        resetServices();
        AppConfigurationManager::sharedInstance()->saveGameSpeed(speed);
        Game game = openGame(true);
        ASSERT_TRUE(game);
        start(game);
        advance(0.01);
        EXPECT_EQ(last(game)->frame().origin.y, 568 - step);
        advance(0.09);
        EXPECT_EQ(last(game)->frame().origin.y, 568 - 10 * step);
    }
}

TEST_F(PlayGameTest, AViewIsDroppedOnceItsBottomEdgeReachesTheTop) {
    Game game = openGame(true);
    ASSERT_TRUE(game);
    game->newNextRedEnvelope();
    game->newNextRedEnvelope();
    settle();
    ASSERT_EQ(game->redEnvelopeArray().size(), 3u);
    const Envelope gone = game->redEnvelopeArray()[0];
    const Envelope next = game->redEnvelopeArray()[1];
    // With 80-high views, a y of −80 puts the bottom edge exactly at 0, and a y of −79 leaves it
    // at 1, just inside.
    FrameExtension::setY(*gone, -80);
    FrameExtension::setY(*next, -79);
    // One movement tick is run by hand: the first view is dropped, the second rises 5 to −84, and
    // the newest rises 5 from 568 to 563.
    game->moveView();
    settle();
    EXPECT_FALSE(gone->superview());
    ASSERT_EQ(game->redEnvelopeArray().size(), 2u);
    EXPECT_EQ(game->redEnvelopeArray()[0], next);
    EXPECT_EQ(next->frame().origin.y, -84);  // the removal passed nobody over
    EXPECT_EQ(game->redEnvelopeArray()[1]->frame().origin.y, 563);
}

TEST_F(PlayGameTest, ClockTextCountsSecondsUpToSixty) {
    const std::pair<long, const char*> cases[] = {
        {0, "00:00"}, {9, "00:09"}, {10, "00:10"}, {59, "00:59"}, {60, "00:60"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(JGPPlayGameViewController::gameTimeText(seconds), text);
    }
}

TEST_F(PlayGameTest, ResultLinesInTheLeadAndScoreFonts) {
    // The count sits in spaces, in the larger orange font, between two white lead texts: 0 appears
    // as "  0  " and 37 as " 37  ".
    EXPECT_EQ(JGPPlayGameViewController::resultMarkup(0, false),
              "<font size=18 color='#FFFFFF'>抢到</font>"
              "<font size=40 color='#FFB902'>  0  </font>"
              "<font size=18 color='#FFFFFF'>个红包</font>");
    EXPECT_EQ(JGPPlayGameViewController::resultMarkup(37, true),
              "<font size=18 color='#FFFFFF'>抢到</font>"
              "<font size=40 color='#FFB902'> 37  </font>"
              "<font size=18 color='#FFFFFF'>个红包</font>");
}

TEST_F(PlayGameTest, ATapScoresTheEnvelopeAndTakesItsButtonAway) {
    Game game = openGame(true);
    ASSERT_TRUE(game);
    tap(last(game));  // before the start the game takes no taps
    EXPECT_EQ(game->singleScore(), 0);
    start(game);
    const Envelope envelope = last(game);
    tap(envelope);
    EXPECT_EQ(game->singleScore(), 1);
    // The button leaves its envelope at once, before any settle.
    EXPECT_FALSE(envelope->button()->superview());
    settle();
    EXPECT_EQ(game->singleCountView()->gameScore()->text(), "1/100");
    // The score text and the bar both read the count against 100: 1/100 and 0.01.
    EXPECT_FLOAT_EQ(game->singleCountView()->progressView()->progress(), 0.01f);
    // The empty view rises on until it leaves.
    advance(0.05);
    // Five ticks at speed 1 move the emptied view 5 × 5 = 25 up.
    EXPECT_EQ(envelope->frame().origin.y, 568 - 25);
    EXPECT_EQ(envelope->superview(), game->singleView());
}

TEST_F(PlayGameTest, TwoFingersAtOnceScoreForEachPlayerOnTheirOwnHalf) {
    Game game = openGame(false);
    ASSERT_TRUE(game);
    start(game);
    advance(0.2);  // the first pair has risen into sight (the upper one towards the middle line)
    ASSERT_GE(game->redEnvelopeArray().size(), 2u);
    const Envelope lower = game->redEnvelopeArray()[0];
    const Envelope upper = game->redEnvelopeArray()[1];
    ASSERT_EQ(lower->gameType(), 0);
    ASSERT_EQ(upper->gameType(), 1);
    auto middleOf = [](const Envelope& envelope) {
        return envelope->convertPointTo(
            kit::Point{envelope->bounds().width() / 2, envelope->bounds().height() / 2}, nullptr);
    };
    const kit::Point up = middleOf(upper), down = middleOf(lower);
    EXPECT_LT(up.y, 284);
    EXPECT_GT(down.y, 284);
    // The upper finger goes down first and lifts last.
    kit::Application& app = kit::Application::shared();
    // Touches 1 and 2 overlap in time, each ends where it began, and each must score only on its
    // own half.
    app.handleTouch(1, kit::TouchPhase::Began, up);
    app.handleTouch(2, kit::TouchPhase::Began, down);
    app.handleTouch(2, kit::TouchPhase::Ended, down);
    app.handleTouch(1, kit::TouchPhase::Ended, up);
    EXPECT_EQ(game->doubleScore(), 1);
    EXPECT_EQ(game->singleScore(), 1);
    settle();
    EXPECT_EQ(game->doubleCountView()->gameScore()->text(), "1/100");
    EXPECT_EQ(game->singleCountView()->gameScore()->text(), "1/100");
}

TEST_F(PlayGameTest, BombsCountPerSideAndEitherSidesThirdEndsTheGameForBoth) {
    // The lower side's third bomb (tag 2), then the upper side's (tag 3).
    for (const int third : {2, 3}) {
        SCOPED_TRACE(third);
        kit::Application::shared().reset();
        resetServices();
        Game game = openGame(false);
        ASSERT_TRUE(game);
        start(game);
        // Seven lower and four upper envelope taps give scores of 7 and 4, which the result lines
        // show after the end.
        tapKind(game, 0, 7);
        tapKind(game, 1, 4);
        const auto& lowerIcons = game->singleCountView()->singleBoomArray();
        const auto& upperIcons = game->doubleCountView()->doubleBoomArray();
        ASSERT_EQ(lowerIcons.size(), 3u);
        ASSERT_EQ(upperIcons.size(), 3u);
        for (long n = 1; n <= 2; ++n) {
            tapKind(game, 2);
            tapKind(game, 3);
            // There are three icons per side; icon n − 1 turns to its _1 picture at that side's
            // n-th bomb.
            EXPECT_EQ(lowerIcons[n - 1]->image(), kit::Image::named("bomb_white_1"));
            EXPECT_EQ(upperIcons[n - 1]->image(), kit::Image::named("bomb_black_1"));
        }
        EXPECT_EQ(game->singleBoom(), 2);
        EXPECT_EQ(game->doubleBoom(), 2);
        // Two bombs on each side do not end the game.
        EXPECT_FALSE(game->gameOver());

        tapKind(game, third);
        EXPECT_EQ((third == 2 ? lowerIcons : upperIcons)[2]->image(),
                  kit::Image::named(third == 2 ? "bomb_white_1" : "bomb_black_1"));
        // The third bomb on either side ends the game at once, without a settle, and zeroes both
        // sides' bomb counts.
        EXPECT_TRUE(game->gameOver());
        EXPECT_FALSE(game->shouldAnimate());
        EXPECT_FALSE(game->nextRedEnvelope());
        EXPECT_EQ(game->singleBoom(), 0);
        EXPECT_EQ(game->doubleBoom(), 0);
        settle();
        ASSERT_TRUE(game->singleLable());
        ASSERT_TRUE(game->doubleLable());
        EXPECT_TRUE(shown(game->singleLable()));
        EXPECT_TRUE(shown(game->doubleLable()));
        // The lines show the scores held before the reset, 7 below and 4 above, and the same
        // expectations hold whichever side hit its third bomb.
        EXPECT_EQ(game->singleLable()->text(), JGPPlayGameViewController::resultMarkup(7, true));
        EXPECT_EQ(game->doubleLable()->text(), JGPPlayGameViewController::resultMarkup(4, false));
        EXPECT_EQ(game->singleLable()->plainText(), "抢到 7  个红包");
        // The lower line is 50 high and centred in the lower half: 401 + 25 = 426 = 284 + 142.
        EXPECT_EQ(game->singleLable()->frame(), (kit::Rect{0, 401, 320, 50}));
        EXPECT_EQ(game->doubleLable()->center(), (kit::Point{160, 152}));
        EXPECT_DOUBLE_EQ(game->doubleLable()->layerTransform().rotation, std::numbers::pi);
        EXPECT_EQ(game->singleLable()->textAlignment(), kit::TextAlignment::Center);
        // The reset after the result: scores, bombs and icons start over.
        EXPECT_EQ(game->singleScore(), 0);
        EXPECT_EQ(game->doubleScore(), 0);
        EXPECT_EQ(game->singleCountView()->gameScore()->text(), "0/100");
        EXPECT_EQ(game->doubleCountView()->gameScore()->text(), "0/100");
        // Every icon goes back to its _2 picture.
        for (const auto& icon : lowerIcons) {
            EXPECT_EQ(icon->image(), kit::Image::named("bomb_white_2"));
        }
        for (const auto& icon : upperIcons) {
            EXPECT_EQ(icon->image(), kit::Image::named("bomb_black_2"));
        }
        EXPECT_EQ(image(game->startButton()), "again");
    }
}

TEST_F(PlayGameTest, TheTimeLimitEndsTheGameAndAgainStartsFromZero) {
    Game game = openGame(true);
    ASSERT_TRUE(game);
    start(game);
    tap(last(game));
    // Under the default 30-second limit, just before 30 s the timer reads 29 and the overlay stays
    // hidden.
    advance(29.999);
    EXPECT_FALSE(game->gameOver());
    EXPECT_EQ(game->gameTimer(), 29);
    EXPECT_EQ(game->singleGameTime()->text(), "00:29");
    EXPECT_FALSE(shown(game->alphaView()));
    advance(0.001);
    // The last millisecond completes second 30; the end also zeroes the timer and boom, and brings
    // the overlay back showing again.
    EXPECT_TRUE(game->gameOver());
    EXPECT_EQ(game->gameTimer(), 0);
    EXPECT_EQ(game->boom(), 0);
    EXPECT_TRUE(shown(game->alphaView()));
    EXPECT_TRUE(shown(game->startButton()));
    EXPECT_EQ(image(game->startButton()), "again");
    ASSERT_TRUE(game->singleLable());
    // The single tap made before the limit is the score in the line.
    EXPECT_EQ(game->singleLable()->text(), JGPPlayGameViewController::resultMarkup(1, false));
    EXPECT_FALSE(game->doubleLable());
    // The reset emptied the play area but for the clock, which still shows the last second.
    EXPECT_EQ(game->singleView()->subviews(), std::vector<kit::ViewPtr>{game->singleGameTime()});
    EXPECT_EQ(game->singleGameTime()->text(), "00:30");
    EXPECT_EQ(game->singleScore(), 0);
    EXPECT_EQ(game->singleCountView()->gameScore()->text(), "0/100");
    EXPECT_EQ(game->singleCountView()->progressView()->progress(), 0);

    // Again hides the overlay and the line and counts from zero, so one second later the timer
    // reads 1.
    start(game);
    EXPECT_FALSE(shown(game->alphaView()));
    EXPECT_FALSE(shown(game->singleLable()));
    advance(1);
    EXPECT_EQ(game->gameTimer(), 1);
    EXPECT_EQ(game->singleGameTime()->text(), "00:01");
    EXPECT_TRUE(game->shouldAnimate());
}

TEST_F(PlayGameTest, AHundredEnvelopesEndTheGameAtTheNextSpawnTick) {
    Game game = openGame(false);
    ASSERT_TRUE(game);
    start(game);
    advance(0.05);
    // A hundred upper envelopes do not stop the game by themselves, and the animation runs on.
    tapKind(game, 1, 100);
    EXPECT_TRUE(game->shouldAnimate());
    tapKind(game, 1);  // still counts until the spawn tick
    advance(0.149);
    EXPECT_FALSE(game->gameOver());
    // The spawn tick comes 0.2 s after the start: 0.05 + 0.149 is just short, and the next
    // millisecond ends the game.
    advance(0.001);
    EXPECT_TRUE(game->gameOver());
    ASSERT_TRUE(game->doubleLable());
    // All 101 upper taps count, including the one after the hundredth.
    EXPECT_EQ(game->doubleLable()->text(), JGPPlayGameViewController::resultMarkup(101, false));

    // "again" starts fresh: both scores read 0 and the game runs on.
    start(game);
    EXPECT_EQ(game->doubleScore(), 0);
    EXPECT_EQ(game->doubleCountView()->gameScore()->text(), "0/100");
    advance(1);
    EXPECT_TRUE(game->shouldAnimate());
    EXPECT_EQ(game->gameTimer(), 1);
    EXPECT_FALSE(shown(game->alphaView()));
}

TEST_F(PlayGameTest, PauseHoldsEverythingAndGoOnResumesWhereItStood) {
    Game game = openGame(true);
    ASSERT_TRUE(game);
    start(game);
    advance(0.5);
    ASSERT_FALSE(game->redEnvelopeArray().empty());
    const Envelope first = game->redEnvelopeArray().front();
    // Half a second makes fifty ticks at 5 points each.
    EXPECT_EQ(first->frame().origin.y, 568 - 250);
    const size_t count = game->redEnvelopeArray().size();

    game->pauseButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    settle();
    EXPECT_FALSE(game->shouldAnimate());
    EXPECT_FALSE(game->nextRedEnvelope());
    EXPECT_TRUE(shown(game->alphaView()));
    EXPECT_EQ(image(game->startButton()), "go_on");
    EXPECT_FALSE(game->singleLable());
    advance(3);
    // Three seconds of pause move nothing, spawn nothing and count no time.
    EXPECT_EQ(first->frame().origin.y, 568 - 250);
    EXPECT_EQ(game->redEnvelopeArray().size(), count);
    EXPECT_EQ(game->gameTimer(), 0);  // the half second is not counted
    EXPECT_EQ(game->singleGameTime()->text(), "00:00");

    game->startButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    advance(0.2);
    // After go on, twenty more ticks of 5 points give 568 − 250 − 100.
    EXPECT_EQ(first->frame().origin.y, 568 - 250 - 20 * 5);
    advance(0.79);
    EXPECT_EQ(game->gameTimer(), 0);
    // The second counts from the resume: 0.2 + 0.79 is short of 1 s, and 0.01 more completes it.
    advance(0.01);
    EXPECT_EQ(game->gameTimer(), 1);
    EXPECT_EQ(game->singleGameTime()->text(), "00:01");
}

TEST_F(PlayGameTest, QuitFromEveryOverlayGoesBackToTheMenuAndTheNextVisitStartsAfresh) {
    Game game = openGame(true);
    ASSERT_TRUE(game);
    // Index 1 is the menu, which sits above the controller it was pushed from.
    const auto menu = delegate_->nav()->viewControllers().at(1);
    for (const std::string state : {"ready", "paused", "over"}) {
        SCOPED_TRACE(state);
        if (state != "ready") {
            start(game);
            // For the paused and over states, a second and a half of play and one scoring tap come
            // first.
            advance(1.5);
            tap(last(game));
        }
        if (state == "paused") game->stopGame(nullptr);
        // Three lower bombs end the game and show the overlay with its quit button.
        if (state == "over") tapKind(game, 2, 3);
        settle();
        ASSERT_TRUE(shown(game->endButton()));
        game->endButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
        settle();
        EXPECT_EQ(top(), menu);
        EXPECT_FALSE(delegate_->nav()->isNavigationBarHidden());
        EXPECT_EQ(game->singleScore(), 0);
        // Quitting zeroes the game's score, time and timer, and no game loop of any game is left
        // running.
        EXPECT_EQ(game->time(), 0);
        EXPECT_EQ(game->gameTimer(), 0);
        EXPECT_EQ(JGPPlayGameState::liveLoopsOfAllGames(), 0);

        // Opens the next game straight from the menu's action; it must be a new controller with
        // the defaults of a first visit.
        std::static_pointer_cast<JGPRedEnvelopeViewController>(menu)->singleGame(nullptr);
        settle();
        auto again = std::dynamic_pointer_cast<JGPPlayGameViewController>(top());
        ASSERT_TRUE(again);
        ASSERT_TRUE(again->singleGameTime());
        EXPECT_NE(again, game);
        EXPECT_EQ(again->time(), 30);
        EXPECT_EQ(again->singleGameTime()->text(), "00:00");
        EXPECT_EQ(image(again->startButton()), "start");
        // Later rounds drive the game just opened, so each state is reached from a fresh visit.
        game = again;
    }
}

}  // namespace
