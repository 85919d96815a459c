/*
 * Builds the share page. viewDidLoad places a fixed 50 × 40 share button in the navigation bar
 * and, on small or pad screens, hides the view with the small-screen tag. The button's tap reaches
 * actionShare through a weak pointer, and actionShare builds a new share panel and shows it in the
 * app delegate's window.
 */
#include "share/JGPShareAppViewController.h"

#include "app/AppDelegate.h"
#include "kit/foundation/bundle.h"
#include "kit/graphics/image.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/navigation_bar.h"
#include "kit/ui/screen.h"
#include "kit/ui/window.h"
#include "share/NPLShareInfo.h"
#include "ui/FrameExtension.h"

std::shared_ptr<JGPShareAppViewController> JGPShareAppViewController::make() {
    return kit::make<JGPShareAppViewController>();
}

JGPShareAppViewController::JGPShareAppViewController(kit::MakeKey key)
    : JGPBaseViewController(key, std::string("JGPShareAppViewController")) {
    registerJGPShareAppViewControllerNib();
}

JGPShareAppViewController::~JGPShareAppViewController() = default;

void JGPShareAppViewController::viewDidLoad() {
    JGPBaseViewController::viewDidLoad();
    addShareButton();
    const bool pad = kit::Screen::main().idiom() == kit::UserInterfaceIdiom::Pad;
    // Example: a 320 × 480 phone hides the tagged view and a 320 × 568 one keeps it; if the nib
    // has no view with that tag, nothing is hidden.
    if (pad || kit::Screen::main().bounds().height() <= 480) {
        if (auto tagged = view()->viewWithTag(kSmallScreenHiddenTag)) tagged->setHidden(true);
    }
}

void JGPShareAppViewController::addShareButton() {
    shareButton_ = kit::Button::make(kit::ButtonType::Custom);
    shareButton_->setImage(kit::Image::named("share_icon"), kit::ControlState::Normal);
    FrameExtension::setWidth(*shareButton_, kShareButtonWidth);
    FrameExtension::setHeight(*shareButton_, kShareButtonHeight);
    std::weak_ptr<JGPShareAppViewController> weakSelf = sharedAs<JGPShareAppViewController>();
    shareButton_->addTarget(kit::ControlEvent::TouchUpInside,
                            [weakSelf](kit::Control& sender, kit::ControlEvent) {
                                if (auto page = weakSelf.lock()) page->actionShare(&sender);
                            });
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(shareButton_));
}

void JGPShareAppViewController::actionShare(kit::Control*) {
    // One panel at a time: a second tap while it shows (or slides) opens nothing more.
    if (shareViewController_ && shareViewController_->isShown()) return;
    auto delegate = AppDelegate::current();
    // Without an app delegate or a window no panel is made, and the panel kept from before stays.
    if (!delegate || !delegate->window()) return;
    // Each share gets a fresh panel, and the previous one is dropped from this pointer.
    shareViewController_ = NPLShareListViewController::make();
    shareViewController_->setIsShowShareToQQ(true);
    shareViewController_->setShareInfo(NPLShareInfo::shareInfoWithTitle(
        kShareTitle, kit::BuildSettings::value("kAppDownloadPageUrl")));
    shareViewController_->showInView(delegate->window());
}
