// A screen that slowly pans a wide background picture across the screen for 5 seconds and then
// runs its completion call-back. Its view and outlets come from the nib
// "JGPLoadingAnimationViewController"; the pan runs each time the screen is shown.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/JGPBaseViewController.h"
#include "kit/ui/constraint.h"
#include "kit/ui/image_view.h"

class JGPLoadingAnimationViewController : public JGPBaseViewController {
  public:
    static constexpr double kPanDuration = 5.0;

    explicit JGPLoadingAnimationViewController(kit::MakeKey key);
    ~JGPLoadingAnimationViewController() override;

    // Run when the pan ends (finished or not).
    const std::function<void()>& launchAnimationCompleteAction() const {
        return launchAnimationCompleteAction_;
    }
    void setLaunchAnimationCompleteAction(std::function<void()> action) {
        launchAnimationCompleteAction_ = std::move(action);
    }

    // Nib outlets: the wide picture and the constraint that fixes its leading edge to the view's.
    kit::ImageViewPtr bgImageView() const { return bgImageView_.lock(); }
    void setBgImageView(const kit::ImageViewPtr& view) { bgImageView_ = view; }
    kit::LayoutConstraintPtr bgImageViewLeading() const { return bgImageViewLeading_.lock(); }
    void setBgImageViewLeading(const kit::LayoutConstraintPtr& c) { bgImageViewLeading_ = c; }

    void viewDidLoad() override;
    // The base screen's page view, then the pan.
    void viewDidAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // Moves the picture until its right edge meets the view's right edge.
    void animateMove();

  private:
    std::function<void()> launchAnimationCompleteAction_;
    std::weak_ptr<kit::ImageView> bgImageView_;
    std::weak_ptr<kit::LayoutConstraint> bgImageViewLeading_;
};

// Registers the nib "JGPLoadingAnimationViewController" (once; later calls do nothing).
void registerJGPLoadingAnimationViewControllerNib();
