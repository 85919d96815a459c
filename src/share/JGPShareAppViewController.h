// The page that invites the player to share the app itself: its picture content comes from the
// nib, the navigation bar gets a share button, and a tap opens the share panel (chat, moments and
// QQ) over the whole app window with the app's title and the address of its download page (build
// setting kAppDownloadPageUrl). On a screen 480 points tall or less, and on a pad, the nib's view
// tagged 1000 is hidden.
//
// Main thread only.
#pragma once

#include <memory>

#include "app/JGPBaseViewController.h"
#include "kit/ui/button.h"
#include "share/NPLShareListViewController.h"

class JGPShareAppViewController : public JGPBaseViewController {
  public:
    static constexpr const char* kShareTitle = "咕噜咚咚-饭局互动必备神器";
    static constexpr int kSmallScreenHiddenTag = 1000;
    static constexpr double kShareButtonWidth = 50;
    static constexpr double kShareButtonHeight = 40;

    static std::shared_ptr<JGPShareAppViewController> make();
    explicit JGPShareAppViewController(kit::MakeKey key);
    ~JGPShareAppViewController() override;

    void viewDidLoad() override;
    // The share button at the right of the navigation bar.
    void addShareButton();
    // A new share panel over the app window (while one shows, another tap does nothing).
    void actionShare(kit::Control* sender);

    // The share panel opened last.
    const std::shared_ptr<NPLShareListViewController>& shareViewController() const {
        return shareViewController_;
    }
    // The share button (made by viewDidLoad).
    const kit::ButtonPtr& shareButton() const { return shareButton_; }

  private:
    std::shared_ptr<NPLShareListViewController> shareViewController_;
    kit::ButtonPtr shareButton_;
};

// Registers the nib "JGPShareAppViewController" (once).
void registerJGPShareAppViewControllerNib();
