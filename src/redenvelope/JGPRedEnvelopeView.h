// One rising red envelope or bomb of the red-envelope game: a view filled by one button that shows
// the picture of its kind. The game makes it at the bottom of a play area, gives it its kind (and
// the button the same number as its tag), raises it step by step and hears of taps through the
// delegate. The view keeps no score and no timer.
//
// setGameType and move may be called from any thread: each queues its change on the main queue
// and returns at once, so the change shows once the caller's current main-queue work is done.
// Steps asked for while one is still queued are added to it (one queued move per view at most).
// Everything else: main thread only.
#pragma once

#include <atomic>
#include <memory>

#include "kit/ui/button.h"
#include "kit/ui/view.h"

// The kind of an envelope view; the game also gives its button this number as its tag.
enum JGPRedEnvelopeGameType : int {
    JGPRedEnvelopeGameTypeSingleEnvelope = 0,  // "yellow_bag"
    JGPRedEnvelopeGameTypeDoubleEnvelope = 1,  // "red_bg"
    JGPRedEnvelopeGameTypeSingleBomb = 2,      // "bomb_yellow"
    JGPRedEnvelopeGameTypeDoubleBomb = 3,      // "bomb_red" (also any other value)
};

class JGPRedEnvelopeViewDelegate {
  public:
    virtual ~JGPRedEnvelopeViewDelegate() = default;
    // A tap on the view's button (touch-up-inside), with the button.
    virtual void clickRedEnvelope(kit::Button* /*sender*/) {}
};

class JGPRedEnvelopeView : public kit::View {
  public:
    // A view with its button at (0, 0) in the frame's size, its only subview (the button is not
    // resized later).
    static std::shared_ptr<JGPRedEnvelopeView> make(const kit::Rect& frame);
    explicit JGPRedEnvelopeView(kit::MakeKey key, const kit::Rect& frame);
    ~JGPRedEnvelopeView() override;

    // The picture of a kind (values other than 0, 1 and 2 show "bomb_red").
    static const char* imageNameForGameType(int gameType);

    std::shared_ptr<JGPRedEnvelopeViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<JGPRedEnvelopeViewDelegate>& d) { delegate_ = d; }

    int gameType() const { return gameType_; }
    // Keeps the kind at once; the button's picture changes on the main queue.
    void setGameType(int gameType);

    const kit::ButtonPtr& button() const { return button_; }

    // Raises the view by `step` points (origin.y - step; x stays), on the main queue.
    void move(long step);

    // The button's action: tells the delegate, if there is one.
    void clickButton(kit::Button* sender);

  private:
    // Adds the button (a view takes subviews once it lives in its shared pointer).
    void addButton();

    std::weak_ptr<JGPRedEnvelopeViewDelegate> delegate_;
    std::atomic<int> gameType_{0};
    kit::ButtonPtr button_;
    std::atomic<long> pendingStep_{0};  // points asked for but not yet moved
};
