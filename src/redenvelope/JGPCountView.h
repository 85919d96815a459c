// The score header of one player side of the red-envelope game: a bar for the envelopes grabbed out
// of 100, the score as text ("37/100") and three bomb icons that light up as the side hits bombs.
//
// Sides: 0 is the single side (the lower or only player), any other value the double side (the
// upper player), whose icons are turned by half a turn.
//
// score, setProgress and the icon part of restart queue their change on the main queue and return
// at once, so they may be called from any thread; boom and the bar part of restart act at once.
// The game calls all of them on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/ui/image_view.h"
#include "kit/ui/label.h"
#include "kit/ui/progress_view.h"
#include "kit/ui/view.h"

class JGPCountView : public kit::View {
  public:
    static constexpr int kBoomCount = 3;

    // A header with the bar at (0, 0, W, 20) and progress 0, the label "0/100" (white, system font
    // of 16, no size until changeFrame) and the side's three unlit icons at (50 + 20 i, 23, 20, 20),
    // tag i. W is the main screen's width.
    static std::shared_ptr<JGPCountView> make(const kit::Rect& frame, int playType);
    explicit JGPCountView(kit::MakeKey key, const kit::Rect& frame);
    ~JGPCountView() override;

    // The label to (0, 20, 80, 26); with 1 also the bar to (0, 6, W, 20).
    void changeFrame(int type);
    // The label shows "<score>/100" (on the main queue).
    void score(const std::string& score);
    // The bar moves to `progress` (0 to 1) with animation (on the main queue).
    void setProgress(float progress);
    // Lights the n-th icon (1 to 3) of `side` at once; any other n, or a side whose icons this
    // header does not have, changes nothing.
    void boom(int side, long count);
    // Every icon unlit again (on the main queue), then the bar empty at once, without animation.
    // The score text stays.
    void restart();

    // The pictures of an icon.
    static const char* unlitImageName(int side);
    static const char* litImageName(int side);

    const kit::ProgressViewPtr& progressView() const { return progressView_; }
    const kit::LabelPtr& gameScore() const { return gameScore_; }
    // The icon lit last (null before the first).
    const kit::ImageViewPtr& boomImageView() const { return boomImageView_; }
    const std::vector<kit::ImageViewPtr>& singleBoomArray() const { return singleBoomArray_; }
    const std::vector<kit::ImageViewPtr>& doubleBoomArray() const { return doubleBoomArray_; }

  private:
    // Makes the bar, the label and the icons (a view takes subviews once it lives in its shared
    // pointer).
    void build(int playType);

    kit::ProgressViewPtr progressView_;
    kit::LabelPtr gameScore_;
    kit::ImageViewPtr boomImageView_;
    std::vector<kit::ImageViewPtr> singleBoomArray_;
    std::vector<kit::ImageViewPtr> doubleBoomArray_;
};
