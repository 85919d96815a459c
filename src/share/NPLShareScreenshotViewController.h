// The screenshot share screen: the dice game hands it a snapshot of itself; the screen frames it
// into the share card (NPLQRInfo), pops the card in over the container, and offers Share (the
// share panel with the card as a picture payload, without QQ) and Close.
//
// Opening: make the screen, set the screenshot, then showInView with the container (the card is
// built when the view loads, which showInView brings about). The opener keeps the screen.
//
// Its layout comes from the nib "NPLShareScreenshotViewController". Main thread only.
#pragma once

#include <memory>

#include "kit/graphics/image.h"
#include "kit/ui/constraint.h"
#include "kit/ui/image_view.h"
#include "kit/ui/view_controller.h"
#include "share/NPLShareListViewController.h"

class NPLShareScreenshotViewController : public kit::ViewController {
  public:
    static constexpr double kPopDuration = 0.25;
    static constexpr const char* kPopAnimationKey = "scaleScreenshot";

    static std::shared_ptr<NPLShareScreenshotViewController> make();
    explicit NPLShareScreenshotViewController(kit::MakeKey key);
    ~NPLShareScreenshotViewController() override;

    const kit::ImagePtr& screenshot() const { return screenshot_; }
    void setScreenshot(kit::ImagePtr v) { screenshot_ = std::move(v); }
    // The card made from the screenshot; null without one.
    const kit::ImagePtr& screenshotWithQRInfoImage() const { return screenshotWithQRInfoImage_; }

    void viewDidLoad() override;
    // Builds the card and shows it.
    void prepareScreenshotAndQRInfo();
    // Pins the screen over the container and pops the card in.
    void showInView(const kit::ViewPtr& container);
    // Whether its view is in a container (from showInView until Close).
    bool isShown() const;

    // Opens the share panel with the card (once: while a panel shows, again does nothing).
    void actionShare(kit::Control* sender);
    // Takes the screen (and an open panel with it) away.
    void actionClose(kit::Control* sender);

    // The panel opened last, while it exists.
    std::shared_ptr<NPLShareListViewController> sharePanel() const { return sharePanel_.lock(); }

    // ---- nib outlets ----
    kit::ImageViewPtr screenshotImageView() const { return screenshotImageView_.lock(); }
    void setScreenshotImageView(const kit::ImageViewPtr& v) { screenshotImageView_ = v; }

  private:
    kit::ImagePtr screenshot_;
    kit::ImagePtr screenshotWithQRInfoImage_;
    std::weak_ptr<kit::ImageView> screenshotImageView_;
    std::weak_ptr<NPLShareListViewController> sharePanel_;
    std::vector<kit::LayoutConstraintPtr> pins_;
    std::weak_ptr<kit::View> container_;
};

// Registers the nib "NPLShareScreenshotViewController" (once).
void registerNPLShareScreenshotViewControllerNib();
