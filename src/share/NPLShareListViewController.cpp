/*
 * Runs the share panel. showInView pins the nib's view over a container and animates the list's
 * bottom constraint from hidden to shown. Each destination action sends the payload through
 * NPLShareInterface. removeMe animates the list back out, and its completion handler runs
 * completeRemove, which undoes what showInView set up. On every layout pass, layoutShareButtons
 * spaces the buttons from the panel's width.
 */
#include "share/NPLShareListViewController.h"

#include "share/NPLShareInterface.h"

std::shared_ptr<NPLShareListViewController> NPLShareListViewController::make() {
    return kit::make<NPLShareListViewController>();
}

NPLShareListViewController::NPLShareListViewController(kit::MakeKey key)
    : kit::ViewController(key, std::string("NPLShareListViewController")) {
    // Registering here means the nib exists before the view is first loaded.
    registerNPLShareListViewControllerNib();
}

NPLShareListViewController::~NPLShareListViewController() = default;

// Turning off autoresizing translation leaves only these four constraints to place the view; each
// uses multiplier 1 and constant 0.
std::vector<kit::LayoutConstraintPtr> pinViewToContainer(const kit::ViewPtr& view,
                                                         const kit::ViewPtr& container) {
    using kit::LayoutAttribute;
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    std::vector<kit::LayoutConstraintPtr> pins;
    for (LayoutAttribute edge : {LayoutAttribute::Top, LayoutAttribute::Bottom,
                                 LayoutAttribute::Left, LayoutAttribute::Right}) {
        pins.push_back(kit::LayoutConstraint::make(view, edge, container, edge, 1, 0));
    }
    container->addConstraints(pins);
    return pins;
}

void NPLShareListViewController::setListShown(bool shown) {
    // Hidden moves the list down by its own height: with a 150 height the constant becomes −150,
    // and the list's bottom sits 150 below the root's. Without the height outlet, hiding uses 0
    // and the list stays in view.
    const double height = shareListViewHeight_ ? shareListViewHeight_->constant() : 0;
    if (shareListViewY_) shareListViewY_->setConstant(shown ? 0 : -height);
    if (auto close = closeButton()) close->setAlpha(shown ? kCloseButtonShownAlpha : 0);
}

void NPLShareListViewController::showInView(const kit::ViewPtr& container) {
    if (!container) return;
    // The panel stays hidden while the first layout places the list out of view. Without that, its
    // shown position could flash before the animation.
    kit::ViewPtr panel = view();
    panel->setHidden(true);
    setListShown(false);

    container->addSubview(panel);
    pins_ = pinViewToContainer(panel, container);
    container_ = container;

    container->layoutIfNeeded();
    panel->updateConstraintsIfNeeded();
    panel->layoutIfNeeded();
    panel->setHidden(false);

    // The constraint change and layoutIfNeeded both run inside the animation block, so the frame
    // change animates.
    kit::View::beginAnimations(kShowAnimationName);
    kit::View::setAnimationDuration(kAnimationDuration);
    kit::View::setAnimationCurve(kit::AnimationCurve::EaseOut);
    kit::View::setAnimationBeginsFromCurrentState(true);
    setListShown(true);
    panel->updateConstraintsIfNeeded();
    panel->layoutIfNeeded();
    kit::View::commitAnimations();
}

void NPLShareListViewController::removeMe() {
    kit::ViewPtr panel = viewIfLoaded();
    if (!panel) return;
    kit::View::beginAnimations(kRemoveAnimationName);
    kit::View::setAnimationDuration(kAnimationDuration);
    kit::View::setAnimationCurve(kit::AnimationCurve::EaseOut);
    setListShown(false);
    panel->layoutIfNeeded();
    // The panel is kept until the list is out of view, whoever let go of it meanwhile.
    auto self = sharedAs<NPLShareListViewController>();
    kit::View::setAnimationDidStopHandler(
        [self](const std::string&, bool) { self->completeRemove(); });
    kit::View::commitAnimations();
}

void NPLShareListViewController::completeRemove() {
    // removeFromParentViewController may drop the parent's reference; this keeps the object alive
    // until the method ends.
    auto keepAlive = shared_from_this();
    if (auto container = container_.lock()) {
        for (const auto& pin : pins_) container->removeConstraint(pin);
    }
    pins_.clear();
    container_.reset();
    if (kit::ViewPtr panel = viewIfLoaded()) panel->removeFromSuperview();
    if (parentViewController()) removeFromParentViewController();
}

bool NPLShareListViewController::isShown() const {
    kit::ViewPtr panel = viewIfLoaded();
    // False before the view loads and after completeRemove.
    return panel && panel->superview();
}

void NPLShareListViewController::viewDidLayoutSubviews() {
    kit::ViewController::viewDidLayoutSubviews();
    layoutShareButtons();
}

namespace {

// Changes the constant only when it differs, so that a layout pass does not ask for another.
void setConstant(const kit::LayoutConstraintPtr& constraint, double constant) {
    if (constraint && constraint->constant() != constant) constraint->setConstant(constant);
}

}  // namespace

void NPLShareListViewController::layoutShareButtons() {
    kit::ViewPtr panel = viewIfLoaded();
    if (!panel) return;
    const double width = panel->bounds().width();
    if (auto qq = qqButton()) qq->setHidden(!isShowShareToQQ_);
    if (auto label = qqLabel()) label->setHidden(!isShowShareToQQ_);
    auto chat = weixinChatButtonLeading();
    auto timeline = weixinTimeLineButtonLeading();
    if (isShowShareToQQ_) {
        // With QQ on a 375-wide panel, gap is 54 and the leadings are 54, 161 and 268. Without QQ,
        // gap is about 89.7 and the leadings are 89.7 and 232.3.
        const double gap = (width - 3 * kButtonWidth) / 4;
        setConstant(chat, gap);
        setConstant(timeline, 2 * gap + kButtonWidth);
        setConstant(qqButtonLeading(), 3 * gap + 2 * kButtonWidth);
    } else {
        const double gap = (width - 2 * kButtonWidth) / 3;
        setConstant(chat, gap);
        setConstant(timeline, 2 * gap + kButtonWidth);
    }
    panel->updateConstraintsIfNeeded();
    panel->layoutIfNeeded();
}

void NPLShareListViewController::actionShareToWeiXinChat(kit::Control*) {
    // A payload with both a picture and an address sends two shares, the picture first. A null
    // payload sends nothing, yet the panel still closes.
    if (shareInfo_) {
        if (shareInfo_->image()) {
            NPLShareInterface::shareImageToWeiXinChat(shareInfo_->title(), shareInfo_->image());
        }
        if (shareInfo_->url()) {
            NPLShareInterface::shareToWeiXinChat(shareInfo_->title(), *shareInfo_->url());
        }
    }
    removeMe();
}

void NPLShareListViewController::actionShareToWeiXinTimeLine(kit::Control*) {
    if (shareInfo_) {
        if (shareInfo_->image()) {
            NPLShareInterface::shareImageToWeiXinTimeLine(shareInfo_->title(), shareInfo_->image());
        }
        if (shareInfo_->url()) {
            NPLShareInterface::shareToWeiXinTimeLine(shareInfo_->title(), *shareInfo_->url());
        }
    }
    removeMe();
}

void NPLShareListViewController::actionShareToQQ(kit::Control*) {
    // The panel stays open, and a null payload is passed on as null.
    NPLShareInterface::sharedInstance()->doShareWithQzone(shareInfo_);
}

void NPLShareListViewController::actionCloseShare(kit::Control*) {
    removeMe();
}
