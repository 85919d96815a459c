// The red-envelope game's screen. Red envelopes and bombs rise in four columns and are tapped for
// points, by one player who has the whole screen or by two players face to face, each with half of
// it (the upper half, its header and its clock turned by half a turn). The game ends when its time
// has run out, when a player has grabbed 100 envelopes or when a player has hit a third bomb; the
// overlay then shows each player's result line.
//
// Its play areas come from the nib "JGPPlayGameViewController"; the screen adds the score headers,
// the pause button, the clock labels, the dark overlay with its two buttons and the result lines.
// The running game (four background loops, the values they share, spawning and moving) is kept by
// its JGPPlayGameState (redenvelope/JGPPlayGameState.h); the loops hand every view change to the
// main queue and never hold the screen.
//
// Geometry: W and H are the main screen's width and height in points. Columns 1 to 4 of a play area
// have their left edges at 5, W/4 + 5, W/2 + 5 and 3W/4 + 5 (any column other than 1, 2 and 3 is
// the fourth); every envelope view is W/4 - 10 wide and W/4 high and starts at the bottom of its
// play area.
//
// Main thread only, except newNextRedEnvelope, showRedEvelope, moveView, gameTime, showGameView,
// showAlphaView and endGame, which may be called from any thread (each hands its view work to the
// main queue).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/JGPBaseViewController.h"
#include "kit/ui/button.h"
#include "kit/ui/constraint.h"
#include "kit/ui/label.h"
#include "kit/ui/rich_label.h"
#include "redenvelope/JGPCountView.h"
#include "redenvelope/JGPPlayGameState.h"
#include "redenvelope/JGPRedEnvelopeView.h"

class JGPPlayGameViewController : public JGPBaseViewController,
                                  public JGPRedEnvelopeViewDelegate {
  public:
    static constexpr const char* kNibName = "JGPPlayGameViewController";
    static constexpr double kHeaderHeight = 50;
    static constexpr size_t kOverlayIndex = 200;  // in front of everything the nib placed

    static std::shared_ptr<JGPPlayGameViewController> make();
    // Loads its view from the nib "JGPPlayGameViewController".
    explicit JGPPlayGameViewController(kit::MakeKey key);
    ~JGPPlayGameViewController() override;

    // Set-up: the navigation bar hidden, the game's length and speed from the settings store, the
    // overlay, the game views for one or two players, one envelope or bomb (a mirrored pair for two
    // players) placed still below the play area, and the start overlay.
    void viewDidLoad() override;
    bool prefersStatusBarHidden() const override { return true; }

    // Builds the game views (0: one player, any other value: two players), on the main queue.
    void showGameView(int type);
    // Shows (with the result lines after a game) or hides the overlay, on the main queue; the first
    // showing makes the start and quit buttons.
    void showAlphaView(bool show);

    // The start button ("start", "go_on", "again"): starts or resumes a game.
    void startGame(kit::Control* sender);
    // The pause button: the overlay with "go_on" and "quit"; the loops stop. Nothing while no game
    // runs.
    void stopGame(kit::Control* sender);
    // Ends the running game: once, whichever end condition comes first. True when this call ended
    // it; false when no game runs (it had ended already).
    bool endGame(kit::Control* sender);
    // The quit button: leaves the screen (back to the menu, the navigation bar shown again).
    void actionBack(kit::Control* sender);

    // One spawn tick: a column and a roll drawn with the dice, an envelope or a bomb placed.
    void newNextRedEnvelope();
    // Places an envelope or a bomb in a column, or a mirrored pair for two players.
    void showRedEvelope(long column, bool boom);
    // One move pass, on the main queue.
    void moveView();
    // Shows elapsed seconds on the clock labels, on the main queue.
    void gameTime(long seconds);

    // A tap on an envelope or a bomb: scores or counts it by the button's tag while a game runs,
    // and takes the button away.
    void clickRedEnvelope(kit::Button* sender) override;

    // ---- Rules and texts ----
    // "00:0%ld" up to 9 seconds, "00:%ld" beyond.
    static std::string gameTimeText(long seconds);
    // The left edge of a column, in its play area.
    static double columnX(long column);
    // The double side's partner of a single side's column: 1 and 2 swap, 3 and 4 swap.
    static long partnerColumn(long column);
    // The game's length: 30 for "30秒", 60 for any other text.
    static int64_t timeForSetting(const std::string& gameTime);
    // The speed: 1 for "慢", 2 for "中", 3 for any other text.
    static int speedForSetting(const std::string& gameSpeed);
    // A result line: "抢到", the score in large gold type with its blanks, "个红包". The lower
    // player of two has one blank before the number, everyone else two.
    static std::string resultMarkup(int64_t score, bool lowerOfTwo);

    // ---- Properties ----
    bool singlePlay() const { return singlePlay_; }
    void setSinglePlay(bool single) { singlePlay_ = single; }
    int gameViewType() const { return gameViewType_; }

    // Nib outlets.
    const kit::ViewPtr& singleView() const { return singleView_; }
    void setSingleView(kit::ViewPtr view) { singleView_ = std::move(view); }
    const kit::ViewPtr& doubleView() const { return doubleView_; }
    void setDoubleView(kit::ViewPtr view) { doubleView_ = std::move(view); }
    kit::LayoutConstraintPtr constraint() const { return constraint_.lock(); }
    void setConstraint(const kit::LayoutConstraintPtr& c) { constraint_ = c; }

    const kit::ViewPtr& alphaView() const { return alphaView_; }
    const kit::ButtonPtr& startButton() const { return startButton_; }
    const kit::ButtonPtr& endButton() const { return endButton_; }
    const kit::ButtonPtr& pauseButton() const { return pauseButton_; }
    const std::shared_ptr<JGPCountView>& singleCountView() const { return singleCountView_; }
    const std::shared_ptr<JGPCountView>& doubleCountView() const { return doubleCountView_; }
    const kit::LabelPtr& singleGameTime() const { return singleGameTime_; }
    const kit::LabelPtr& doubleGameTime() const { return doubleGameTime_; }
    const kit::RichLabelPtr& singleLable() const { return singleLable_; }
    const kit::RichLabelPtr& doubleLable() const { return doubleLable_; }
    // Every rising envelope and bomb view, in order of making.
    const std::vector<std::shared_ptr<JGPRedEnvelopeView>>& redEnvelopeArray() const {
        return redEnvelopeArray_;
    }

    // The values the loops share (kept by the game state).
    bool shouldAnimate() { return state().shouldAnimate(); }
    bool nextRedEnvelope() { return state().nextRedEnvelope(); }
    bool gameOver() { return state().gameOver(); }
    int speed() { return state().speed(); }
    int64_t time() { return state().time(); }
    int64_t gameTimer() { return state().gameTimer(); }
    int64_t singleScore() { return state().singleScore(); }
    int64_t doubleScore() { return state().doubleScore(); }
    int64_t boom() { return state().boom(); }
    int64_t singleBoom() { return state().singleBoom(); }
    int64_t doubleBoom() { return state().doubleBoom(); }

    // The running game.
    JGPPlayGameState& state();

  private:
    friend class JGPPlayGameState;

    // The main-queue halves of the operations above.
    void applyGameView(int type);
    void applyAlphaView(bool show);
    void showResultLines();
    void resetAfterGame();
    void placeRedEnvelope(long column, bool boom);
    void movePassesOfRun(uint64_t generation);
    void movePass(int passes);
    void showGameTime(long seconds);

    kit::ButtonPtr makeOverlayButton(const kit::Rect& frame, const char* image,
                                     void (JGPPlayGameViewController::*action)(kit::Control*));
    std::shared_ptr<JGPCountView> makeCountView(const kit::Rect& frame, int playType,
                                                double barScale, const char* progressColor,
                                                const char* trackColor);
    kit::LabelPtr makeClockLabel(const kit::Rect& frame, const kit::Color& color);
    void makePauseButton();
    std::shared_ptr<JGPRedEnvelopeView> makeRedEnvelope(long column, double top, int gameType);

    std::shared_ptr<JGPPlayGameState> state_;
    bool singlePlay_ = false;
    int gameViewType_ = 0;
    kit::ViewPtr singleView_;
    kit::ViewPtr doubleView_;
    std::weak_ptr<kit::LayoutConstraint> constraint_;
    kit::ViewPtr alphaView_;
    kit::ButtonPtr startButton_;
    kit::ButtonPtr endButton_;
    kit::ButtonPtr pauseButton_;
    std::vector<std::shared_ptr<JGPRedEnvelopeView>> redEnvelopeArray_;
    std::shared_ptr<JGPCountView> doubleCountView_;
    std::shared_ptr<JGPCountView> singleCountView_;
    kit::LabelPtr singleGameTime_;
    kit::LabelPtr doubleGameTime_;
    kit::RichLabelPtr singleLable_;
    kit::RichLabelPtr doubleLable_;
};

// Registers the nib "JGPPlayGameViewController" (once; later calls do nothing).
void registerJGPPlayGameViewControllerNib();
