// The dice cup: the round view at the top of the dice game screen. It holds one throw at a time:
// every shuffle draws new dice, renders them into a picture and lays the picture under a lid (the
// scratch card) whose look depends on the play mode. The throw is opened by scratching the lid
// away (play modes 1 and 2) or by holding the open button until the ring round the cup has filled
// in 1.0 s (modes 3 and 4); an earlier release runs the ring back to empty at twice the speed. The
// cup tells the game screen what happens through its delegate.
//
// In play mode 3 the cup shows a spinner in its centre that turns while the one-key shuffle button
// is held: a vibration and one speeding-up turn of 0.5 s, then a fast even spin until the release,
// then one slowing turn of 0.5 s. For the five-of-a-kind show the whole cup turns once.
//
// Tree, bottom to top: the ring (the first sublayer of the cup's layer), the floor picture, the
// throw's picture, the scratch card (a circle; its tag is the play mode), the spinner.
//
// Lifetime: nothing the cup starts (the ring, the spinner's wait, the turn) holds the cup or
// reaches it after it has been released.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "dice/JGPDice.h"
#include "dice/JGPDiceRecordInfo.h"
#include "dice/JGPDiceView.h"
#include "dice/RWHDScratchView.h"
#include "kit/foundation/clock.h"
#include "kit/graphics/path.h"
#include "kit/ui/animation.h"
#include "kit/ui/image_view.h"
#include "kit/ui/shape_layer.h"
#include "kit/ui/view.h"

// The dice game's play mode, kept in the tag of the cup's scratch card; 0 before any mode is set.
enum JGPDicePlayMode : int {
    JGPDicePlayModeScrapingOpenShakeShuffle = 1,    // scratch to open, shake to shuffle
    JGPDicePlayModeScrapingOpenOneKeyShuffle = 2,   // scratch to open, one-key shuffle
    JGPDicePlayModeLongPressOpenOneKeyShuffle = 3,  // hold to open, one-key shuffle
    JGPDicePlayModeLongPressOpenShakeShuffle = 4,   // hold to open, shake to shuffle
};

class JGPCircularProgressView;

// What the cup tells the dice game screen.
class JGPCircularProgressViewDelegate {
  public:
    virtual ~JGPCircularProgressViewDelegate() = default;
    // Nothing sends it.
    virtual void refreshDice(JGPCircularProgressView&) {}
    // After an opening by the ring, right after gameOver.
    virtual void resetButton(JGPCircularProgressView&) {}
    // The throw has been opened, either way; the cup's `open` is already set.
    virtual void gameOver(JGPCircularProgressView&) {}
    // At the start of every shuffle, before the new dice are drawn.
    virtual void shuffleDice(JGPCircularProgressView&) {}
    // A finger came down on the closed card.
    virtual void startScratchView() {}
    // The card's open test has passed; sent before gameOver.
    virtual void endScratchView() {}
};

class JGPCircularProgressView : public kit::View, public RWHDScratchViewDelegate {
  public:
    static constexpr const char* kCoverImage = "cover";
    static constexpr const char* kRingAnimationKey = "key";
    static constexpr const char* kWindAnimateKey = "kWindAnimateKey";
    static constexpr const char* kRotateAnimationKey = "rotateCircularProgressView";
    static constexpr const char* kRingPressedColor = "ff8a66";
    static constexpr double kRingFillDuration = 1.0;
    static constexpr double kSpinPhaseDuration = 0.5;  // the speeding-up and the slowing turn
    static constexpr double kSpinTurnDuration = 0.15;  // one turn of the fast spin
    static constexpr double kSpinnerSize = 86;
    static constexpr double kSmallSpinnerTopSize = 70;
    static constexpr int kSpinnerContainerTag = 100;
    static constexpr int kSpinnerTopTag = 101;

    // Builds the cup in `frame` (a square) and deals a first throw, which reaches no delegate yet;
    // until a mode is chosen the cup plays in mode 4.
    static std::shared_ptr<JGPCircularProgressView> make(const kit::Rect& frame);
    JGPCircularProgressView(kit::MakeKey key, const kit::Rect& frame);
    ~JGPCircularProgressView() override;

    // ---- Properties ----
    std::shared_ptr<JGPCircularProgressViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<JGPCircularProgressViewDelegate> d) { delegate_ = std::move(d); }

    // The picture of the current throw; also the card's hidden picture.
    const kit::ImagePtr& diceImage() const { return diceImage_; }
    void setDiceImage(kit::ImagePtr image);
    // The lid picture; also the card's surface picture.
    const kit::ImagePtr& surfaceImage() const { return surfaceImage_; }
    void setSurfaceImage(kit::ImagePtr image);

    const kit::ImageViewPtr& centetImageView() const { return centetImageView_; }
    // The die-face layout, rendered for every throw and never shown itself.
    const std::shared_ptr<JGPDiceView>& diceView() const { return diceView_; }
    // The generator of the current throw; a new one per shuffle.
    const std::shared_ptr<JGPDice>& jgpDice() const { return jgpDice_; }
    // Shows the throw's picture under the card (seen through it during a peek).
    const kit::ImageViewPtr& jgpDiceView() const { return jgpDiceView_; }
    const std::shared_ptr<RWHDScratchView>& scratchView() const { return scratchView_; }
    // The current throw.
    const std::shared_ptr<JGPDiceRecordInfo>& diceRecord() const { return diceRecord_; }

    // Set by the screen; true only in play mode 3, where the spinner is shown.
    bool scrapOpenAndOneKeyShuffle() const { return scrapOpenAndOneKeyShuffle_; }
    void setScrapOpenAndOneKeyShuffle(bool on) { scrapOpenAndOneKeyShuffle_ = on; }
    // Whether the current throw has been opened; the screen may clear it.
    bool open() const { return open_; }
    void setOpen(bool open) { open_ = open; }

    // The spinner's pieces; null until the spinner is first built.
    const kit::ImageViewPtr& windowsBackgroundImageView() const { return windowsBackgroundImageView_; }
    const kit::ImageViewPtr& windowsImageView() const { return windowsImageView_; }
    const kit::ImageViewPtr& windowsTop() const { return windowsTop_; }
    // The spin animation (made on the first spin) and whether the fast spin is to follow the
    // speeding-up turn.
    const std::shared_ptr<kit::KeyframeAnimation>& windAnimation() const { return windAnimation_; }
    bool shouldWindGo() const { return shouldWindGo_; }

    // The ring, its circle and its latest animation; when its filling began (clock seconds); 0
    // after a press, 1 after a release.
    const kit::ShapeLayerPtr& arcLayer() const { return arcLayer_; }
    const kit::Path& path() const { return path_; }
    const std::shared_ptr<kit::BasicAnimation>& bas() const { return bas_; }
    double ti() const { return ti_; }
    int layerType() const { return layerType_; }

    // ---- Throws ----
    // A new throw under a fresh lid for the current mode (see the delegate's shuffleDice).
    void shuffle(kit::Responder* sender = nullptr);
    // Draws `count` new dice and redraws both pictures; nothing else changes. A shuffle takes the
    // count from the settings store, which keeps it within 1 to 6.
    void generateTheDice(int64_t count);
    // A picture of the view at its bounds size, not opaque, at the screen's scale.
    static kit::ImagePtr imageWithUIView(kit::View& view);
    // Whether the current throw is a five of a kind.
    bool checkPlayMusic() const;

    // ---- Lids, one per play mode (each sets the card's tag) ----
    void scrapingOpenAndshakeShuffle();
    // With `canScratch` the lid shows the hand and takes strokes; without, the locked dice.
    void scrapingOpenAndOneKeyShuffle(bool canScratch);
    void longPressOpenAndOneKeyShuffle();
    // Play mode 4: hold to open, shake to shuffle.
    void longPressOpenAndScrapingOpen();

    // ---- The ring ----
    // The open button went down: the ring turns orange and fills in 1.0 s; full, it opens.
    void longPress(kit::Responder* sender = nullptr);
    // The open button came up: the ring runs back from where it stood, at twice the speed.
    void endPress(kit::Responder* sender = nullptr);

    // ---- The spinner and the turn ----
    // Builds the spinner in play mode 3; removes it otherwise.
    void showWindows();
    // Builds or shows the spinner at rest (one container tagged 100, the top piece tagged 101).
    void windowsView();
    // The one-key shuffle button went down / came up.
    void longShuffle(kit::Responder* sender = nullptr);
    void endShuffle(kit::Responder* sender = nullptr);
    // Starts (true) or stops (false) the spinner.
    void start(bool go);
    // One even turn of the whole cup in `seconds`; it ends where it began.
    void rotateDices(double seconds);

    // ---- The card's delegate ----
    void scratchViewScratchBegin(RWHDScratchView& card) override;
    void scratchViewScratchEnd(RWHDScratchView& card) override;

  private:
    class RingDelegate;

    // The set-up that needs the cup's own pointer; run once by make().
    void initWithFrame();
    // The card's completion: the open test has passed.
    void scratchDidOpen();
    // The ring's animation has stopped.
    void ringAnimationDidStop(bool finished);
    // Removes the spinner's container and hides its top piece (the scratch and shake lids).
    void removeSpinner();
    // A lid picture: `cover` at `size` with an icon of `iconSide` points centred on it.
    kit::ImagePtr coverPicture(kit::Size size, const char* icon, double iconSide);
    // The spin animation set for one phase, added to the turning disc.
    void addSpinPhase(double duration, double repeatCount, kit::TimingFunction timing);
    // The two steps of a spin started as number `spin`: the speeding-up turn, and the fast spin
    // once the speeding-up turn is over; each does nothing when a release or a later start has
    // come since.
    void spinUp(uint64_t spin);
    void spinOn(uint64_t spin);

    std::weak_ptr<JGPCircularProgressViewDelegate> delegate_;
    kit::ImagePtr diceImage_;
    kit::ImagePtr surfaceImage_;
    kit::ImageViewPtr centetImageView_;
    std::shared_ptr<JGPDiceView> diceView_;
    std::shared_ptr<JGPDice> jgpDice_;
    kit::ImageViewPtr jgpDiceView_;
    std::shared_ptr<RWHDScratchView> scratchView_;
    bool scrapOpenAndOneKeyShuffle_ = false;
    kit::ImageViewPtr windowsBackgroundImageView_;
    kit::ImageViewPtr windowsImageView_;
    kit::ImageViewPtr windowsTop_;
    bool open_ = false;
    std::shared_ptr<JGPDiceRecordInfo> diceRecord_;
    std::shared_ptr<kit::KeyframeAnimation> windAnimation_;
    bool shouldWindGo_ = false;
    double ti_ = 0;
    kit::ShapeLayerPtr arcLayer_;
    kit::Path path_;
    std::shared_ptr<kit::BasicAnimation> bas_;
    int layerType_ = 0;

    std::shared_ptr<RingDelegate> ringDelegate_;
    // Counts starts and stops of the spinner, so that a step of an older spin does nothing.
    uint64_t spinCount_ = 0;
    // Ends the spinners' waits when the cup goes.
    std::shared_ptr<kit::StopToken> spinStop_;
};
