// Progress views: a bar of fixed height (kBarHeight points, at the top of the bounds, whatever the
// frame's height; scale the view with a transform to make it look thicker) whose track spans the
// width and whose progress part covers the fraction `progress` of it from the left.
//
// setProgress with animation moves the progress part there over kAnimationDuration seconds on the
// clock; `progress()` answers the new value at once.
//
// Main thread only.
#pragma once

#include <memory>

#include "kit/graphics/color.h"
#include "kit/ui/layer.h"
#include "kit/ui/view.h"

namespace kit {

enum class ProgressViewStyle { Default, Bar };

class ProgressView;
using ProgressViewPtr = std::shared_ptr<ProgressView>;

class ProgressView : public View {
  public:
    static constexpr double kBarHeight = 2;
    static constexpr double kAnimationDuration = 0.25;

    static ProgressViewPtr make(const Rect& frame = {}) { return kit::make<ProgressView>(frame); }
    explicit ProgressView(MakeKey key, const Rect& frame = {},
                          ProgressViewStyle style = ProgressViewStyle::Default);
    ~ProgressView() override;

    ProgressViewStyle progressViewStyle() const { return style_; }

    // 0 to 1 (values outside are clamped).
    float progress() const { return progress_; }
    void setProgress(float progress) { setProgress(progress, false); }
    void setProgress(float progress, bool animated);

    const Color& progressTintColor() const { return progressTint_; }
    void setProgressTintColor(const Color& color);
    const Color& trackTintColor() const { return trackTint_; }
    void setTrackTintColor(const Color& color);

    // The layers of the track and of the progress part (sublayers of the view's layer).
    const LayerPtr& trackLayer() const { return track_; }
    const LayerPtr& progressLayer() const { return fill_; }

    // The width and the bar's height.
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override { return {-1, kBarHeight}; }

    void layoutSubviews() override;

  private:
    void updateBar(bool animated);

    ProgressViewStyle style_;
    float progress_ = 0;
    Color progressTint_;
    Color trackTint_;
    LayerPtr track_;
    LayerPtr fill_;
};

}  // namespace kit
