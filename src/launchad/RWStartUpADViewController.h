// The start-up screen: the first screen of every launch. It covers the screen with the launch
// picture and then hands over to the application delegate through launchADCompleteActionX,
// exactly once per launch.
//
// No start-up ads are shown yet: the screen always takes the no-ad road and hands over on the
// next turn of the main queue, with false (no delayed hand-over).
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "kit/ui/image_view.h"
#include "kit/ui/view_controller.h"

class RWStartUpADViewController : public kit::ViewController {
  public:
    using CompleteAction = std::function<void(bool shouldDelayShowHomePage)>;

    explicit RWStartUpADViewController(kit::MakeKey key);
    ~RWStartUpADViewController() override;

    // The hand-over, set by the application delegate before the view loads.
    const CompleteAction& launchADCompleteActionX() const { return launchADCompleteActionX_; }
    void setLaunchADCompleteActionX(CompleteAction action) {
        launchADCompleteActionX_ = std::move(action);
    }

    bool shouldDelayShowHomePage() const { return shouldDelayShowHomePage_; }
    // The launch-picture cover.
    const kit::ViewPtr& launchScreenView() const { return launchScreenView_; }

    void viewDidLoad() override;
    void loadLaunchView();
    // Hands over at once: there is no ad to show.
    void showStarAD();
    void showHomePage();
    void removeMe();

  private:
    CompleteAction launchADCompleteActionX_;
    kit::ViewPtr launchScreenView_;
    bool shouldDelayShowHomePage_ = false;
    bool handedOver_ = false;
};
