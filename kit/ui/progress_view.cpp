/*
 * Draws the bar as two sublayers of the view's layer, a track and a fill, both pinned to the
 * top-left of the bounds and kBarHeight tall. Every change of progress, size or position goes
 * through updateBar. updateBar gives the fill a width of bounds width times progress. It sets that
 * width at once, dropping any running move, or animates the bounds from where the fill is shown
 * now.
 */
#include "kit/ui/progress_view.h"

#include <algorithm>

#include "kit/ui/animation.h"

namespace kit {

ProgressView::ProgressView(MakeKey key, const Rect& frame, ProgressViewStyle style)
    : View(key, frame),
      style_(style),
      progressTint_(Color::rgba(0, 122.0 / 255, 1)),
      trackTint_(style == ProgressViewStyle::Bar
                     ? Color::clear()
                     : Color::rgba(0xB8 / 255.0, 0xB8 / 255.0, 0xB8 / 255.0)),
      track_(Layer::make()),
      fill_(Layer::make()) {
    // An anchor of (0, 0) makes each layer's position its top-left corner, so
    // setPosition(b.origin) puts the bar at the bounds' origin.
    for (const auto& layer : {track_, fill_}) {
        layer->setAnchorPoint({0, 0});
        this->layer()->addSublayer(layer);
    }
    track_->setBackgroundColor(trackTint_);
    fill_->setBackgroundColor(progressTint_);
    setUserInteractionEnabled(false);
    updateBar(false);
}

ProgressView::~ProgressView() = default;

void ProgressView::setProgress(float progress, bool animated) {
    progress_ = std::clamp(progress, 0.0f, 1.0f);
    updateBar(animated);
}

void ProgressView::setProgressTintColor(const Color& color) {
    progressTint_ = color;
    fill_->setBackgroundColor(color);
}

void ProgressView::setTrackTintColor(const Color& color) {
    trackTint_ = color;
    track_->setBackgroundColor(color);
}

Size ProgressView::sizeThatFits(Size) const {
    return {bounds().width(), kBarHeight};
}

void ProgressView::layoutSubviews() {
    View::layoutSubviews();
    // Keeps a running animation when the bar's geometry is unchanged.
    Rect b = bounds();
    Rect target(0, 0, b.width() * progress_, kBarHeight);
    if (track_->bounds().width() != b.width() || track_->position() != b.origin ||
        fill_->bounds() != target) {
        updateBar(false);
    }
}

void ProgressView::updateBar(bool animated) {
    Rect b = bounds();
    track_->setPosition(b.origin);
    track_->setBounds({0, 0, b.width(), kBarHeight});
    fill_->setPosition(b.origin);
    Rect target(0, 0, b.width() * progress_, kBarHeight);
    if (animated) {
        // Starting from the presentation bounds lets an animated setProgress made during a running
        // one go on from where the fill is shown, not from its last target. When nothing would
        // move, no animation is added.
        Rect from = fill_->presentationLayer()->bounds();
        fill_->setBounds(target);
        if (from != target) {
            BasicAnimation animation("bounds");
            animation.setFromValue(AnimValue(from));
            animation.setToValue(AnimValue(target));
            animation.setDuration(kAnimationDuration);
            animation.setTimingFunction(TimingFunction::easeInEaseOut());
            fill_->addAnimation(animation, "progress");
        }
    } else {
        fill_->removeAnimation("progress");
        fill_->setBounds(target);
    }
}

}  // namespace kit
