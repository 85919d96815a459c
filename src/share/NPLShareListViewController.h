// The share panel that every share goes through: a row of destination buttons (the chat, the
// moments timeline and, when the opener offers it, QQ) slides into view over the screen that
// opened it, behind it a dimming close button. A chat or moments share sends the payload (its
// picture, then its address, whichever it has) and closes the panel; a QQ share leaves it open so
// that another destination can be chosen; the close button closes it.
//
// Opening: make the panel, set shareInfo, set isShowShareToQQ when QQ is offered, optionally add
// it as a child of the opener, then showInView with the view to cover. The opener (its property
// or the child relationship) keeps the panel alive while it shows.
//
// The buttons are 53 points wide and share the panel's width in equal gaps: with QQ
// g = (W - 159) / 4 and leadings g, 2g + 53, 3g + 106; without QQ g = (W - 106) / 3 and leadings
// g, 2g + 53.
//
// Its layout comes from the nib "NPLShareListViewController". Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "kit/ui/button.h"
#include "kit/ui/constraint.h"
#include "kit/ui/label.h"
#include "kit/ui/view_controller.h"
#include "share/NPLShareInfo.h"

class NPLShareListViewController : public kit::ViewController {
  public:
    static constexpr double kButtonWidth = 53;
    static constexpr double kAnimationDuration = 0.4;
    static constexpr double kCloseButtonShownAlpha = 0.8;
    static constexpr const char* kShowAnimationName = "showInViewss";
    static constexpr const char* kRemoveAnimationName = "removeMe";

    static std::shared_ptr<NPLShareListViewController> make();
    explicit NPLShareListViewController(kit::MakeKey key);
    ~NPLShareListViewController() override;

    const std::shared_ptr<NPLShareInfo>& shareInfo() const { return shareInfo_; }
    void setShareInfo(std::shared_ptr<NPLShareInfo> v) { shareInfo_ = std::move(v); }
    bool isShowShareToQQ() const { return isShowShareToQQ_; }
    void setIsShowShareToQQ(bool v) { isShowShareToQQ_ = v; }

    // Pins the panel over the whole container and slides the list in.
    void showInView(const kit::ViewPtr& container);
    // Slides the list out, then completeRemove.
    void removeMe();
    // Takes the panel's view out of the container and the panel from its parent.
    void completeRemove();
    // Whether its view is in a container (from showInView until completeRemove).
    bool isShown() const;

    void viewDidLayoutSubviews() override;
    // Places the buttons for the panel's width.
    void layoutShareButtons();

    void actionShareToWeiXinChat(kit::Control* sender);
    void actionShareToWeiXinTimeLine(kit::Control* sender);
    void actionShareToQQ(kit::Control* sender);
    void actionCloseShare(kit::Control* sender);

    // ---- nib outlets ----
    const kit::LayoutConstraintPtr& shareListViewY() const { return shareListViewY_; }
    void setShareListViewY(kit::LayoutConstraintPtr c) { shareListViewY_ = std::move(c); }
    const kit::LayoutConstraintPtr& shareListViewHeight() const { return shareListViewHeight_; }
    void setShareListViewHeight(kit::LayoutConstraintPtr c) { shareListViewHeight_ = std::move(c); }
    kit::ButtonPtr closeButton() const { return closeButton_.lock(); }
    void setCloseButton(const kit::ButtonPtr& v) { closeButton_ = v; }
    kit::LayoutConstraintPtr weixinChatButtonLeading() const {
        return weixinChatButtonLeading_.lock();
    }
    void setWeixinChatButtonLeading(const kit::LayoutConstraintPtr& c) {
        weixinChatButtonLeading_ = c;
    }
    kit::LayoutConstraintPtr weixinTimeLineButtonLeading() const {
        return weixinTimeLineButtonLeading_.lock();
    }
    void setWeixinTimeLineButtonLeading(const kit::LayoutConstraintPtr& c) {
        weixinTimeLineButtonLeading_ = c;
    }
    kit::LayoutConstraintPtr qqButtonLeading() const { return qqButtonLeading_.lock(); }
    void setQqButtonLeading(const kit::LayoutConstraintPtr& c) { qqButtonLeading_ = c; }
    kit::ButtonPtr qqButton() const { return qqButton_.lock(); }
    void setQqButton(const kit::ButtonPtr& v) { qqButton_ = v; }
    kit::LabelPtr qqLabel() const { return qqLabel_.lock(); }
    void setQqLabel(const kit::LabelPtr& v) { qqLabel_ = v; }

  private:
    void setListShown(bool shown);

    std::shared_ptr<NPLShareInfo> shareInfo_;
    bool isShowShareToQQ_ = false;
    kit::LayoutConstraintPtr shareListViewY_;
    kit::LayoutConstraintPtr shareListViewHeight_;
    std::weak_ptr<kit::Button> closeButton_;
    std::weak_ptr<kit::LayoutConstraint> weixinChatButtonLeading_;
    std::weak_ptr<kit::LayoutConstraint> weixinTimeLineButtonLeading_;
    std::weak_ptr<kit::LayoutConstraint> qqButtonLeading_;
    std::weak_ptr<kit::Button> qqButton_;
    std::weak_ptr<kit::Label> qqLabel_;
    // The container's constraints that pin the view, taken away with it.
    std::vector<kit::LayoutConstraintPtr> pins_;
    std::weak_ptr<kit::View> container_;
};

// Registers the nib "NPLShareListViewController" (once).
void registerNPLShareListViewControllerNib();

// Pins `view` over the whole of `container` (four equal edges, added to the container) and
// returns the constraints.
std::vector<kit::LayoutConstraintPtr> pinViewToContainer(const kit::ViewPtr& view,
                                                         const kit::ViewPtr& container);
