// The base of the app's full screens: an image as the navigation bar's title, a custom back
// button on every screen but the first of the navigation stack, and page-view logging to the
// usage-statistics client while the screen is shown.
//
// Subclasses call through from their own viewDidLoad, viewDidAppear and viewDidDisappear.
//
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "kit/ui/view_controller.h"

class JGPBaseViewController : public kit::ViewController {
  public:
    // Title images by titleViewType: 2 the dinner-party mark, 3 the dice game's lettering, any
    // other value the app's logo.
    static constexpr int kTitleViewTypeDinnerParty = 2;
    static constexpr int kTitleViewTypeDice = 3;

    explicit JGPBaseViewController(kit::MakeKey key,
                                   std::optional<std::string> nibName = std::nullopt);
    ~JGPBaseViewController() override;

    // The image name shown as the title for a title view type.
    static std::string titleImageNameForType(int titleViewType);

    // Super, then the back button, then the title image.
    void viewDidLoad() override;
    // Stores the type and at once shows its title image.
    virtual void setTitleViewType(int titleViewType);
    virtual int titleViewType() const { return titleViewType_; }
    void didReceiveMemoryWarning() override;
    // The screen's title for page-view logging: empty.
    virtual std::string vistraTitle() const;
    // Super, then the page view begins.
    void viewDidAppear(bool animated) override;
    // Super, then the page view ends.
    void viewDidDisappear(bool animated) override;
    // The back button, for a screen above the first of its navigation stack.
    virtual void fetchBackNavigationItem();

    // "[<class name>][<vistraTitle>]".
    std::string pageViewName() const;

  private:
    void showTitleImage();

    int titleViewType_ = 0;
};
