// The share panel's nib: a full-size dark close button behind a white list at the foot of the
// panel; in the list a caption and the three 53-point destination buttons with their captions,
// placed by their leading constraints.
#include <memory>

#include "kit/graphics/color.h"
#include "kit/graphics/font.h"
#include "kit/graphics/image.h"
#include "kit/ui/nib.h"
#include "kit/ui/screen.h"
#include "share/NPLShareListViewController.h"

namespace {

// Matches the nib name the controller passes in its constructor.
constexpr const char* kNibName = "NPLShareListViewController";
// Also the initial constant of the height constraint, which setListShown reads as the hidden
// offset.
constexpr double kListHeight = 150;
constexpr double kButtonTop = 46;
constexpr double kCaptionGap = 6;

using kit::LayoutAttribute;
using kit::LayoutConstraint;
using Action = void (NPLShareListViewController::*)(kit::Control*);

// The weak owner stops the buttons, which belong to the owner's view, from keeping the controller
// alive. After the controller is gone, a tap does nothing. A null image name leaves the button
// without an image, as for the close button.
kit::ButtonPtr makeButton(const char* image, const std::weak_ptr<NPLShareListViewController>& owner,
                          Action action) {
    auto button = kit::Button::make(kit::ButtonType::Custom);
    if (image) button->setImage(kit::Image::named(image), kit::ControlState::Normal);
    button->addTarget(kit::ControlEvent::TouchUpInside,
                      [owner, action](kit::Control& sender, kit::ControlEvent) {
                          if (auto panel = owner.lock()) ((*panel).*action)(&sender);
                      });
    return button;
}

kit::LabelPtr makeCaption(const char* text) {
    auto label = kit::Label::make();
    label->setText(text);
    label->setFont(kit::Font::systemFont(12));
    label->setTextColor(kit::colorWithHexString("666666"));
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    return label;
}

kit::NibRegistry::Objects buildPanel(const std::shared_ptr<kit::Responder>& ownerObject) {
    auto owner = std::dynamic_pointer_cast<NPLShareListViewController>(ownerObject);
    std::weak_ptr<NPLShareListViewController> weakOwner = owner;

    // The screen-sized frame holds only until showInView pins the root over its container.
    auto root = kit::View::make(kit::Screen::main().bounds());
    root->setBackgroundColor(kit::Color::clear());
    // Clipping hides the list once setListShown pushes it below the root's bottom edge.
    root->setClipsToBounds(true);

    auto close = makeButton(nullptr, weakOwner, &NPLShareListViewController::actionCloseShare);
    close->setBackgroundColor(kit::Color::black());
    // The close button covers the whole root and resizes with it. The controller sets its alpha to
    // 0.8 when shown and 0 when hidden, and that alpha gives the dimming.
    close->setFrame(root->bounds());
    close->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    root->addSubview(close);

    auto list = kit::View::make({0, 0, root->bounds().width(), kListHeight});
    list->setBackgroundColor(kit::colorWithHexString("f7f4ee"));
    list->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(list);
    // Root bottom equals list bottom plus the constant; setListShown changes only this constant to
    // slide the list.
    auto listY =
        LayoutConstraint::make(root, LayoutAttribute::Bottom, list, LayoutAttribute::Bottom, 1, 0);
    // A fixed height of kListHeight, read as the slide distance.
    auto listHeight = LayoutConstraint::make(list, LayoutAttribute::Height, kListHeight);
    root->addConstraints({
        LayoutConstraint::make(list, LayoutAttribute::Left, root, LayoutAttribute::Left),
        LayoutConstraint::make(list, LayoutAttribute::Right, root, LayoutAttribute::Right),
        listY,
        listHeight,
    });

    auto heading = makeCaption("分享到");
    heading->setFont(kit::Font::boldSystemFont(15));
    heading->setTextColor(kit::colorWithHexString("333333"));
    list->addSubview(heading);
    // The heading is centred and sits 14 points below the list's top.
    list->addConstraints({
        LayoutConstraint::make(heading, LayoutAttribute::CenterX, list, LayoutAttribute::CenterX),
        LayoutConstraint::make(heading, LayoutAttribute::Top, list, LayoutAttribute::Top, 1, 14),
    });

    struct Destination {
        const char* image;
        const char* caption;
        Action action;
    };
    // The order must stay chat, moments, QQ: leadings[0], [1] and [2] go to those outlets below.
    const Destination destinations[] = {
        {"share_weixin_chat", "微信好友", &NPLShareListViewController::actionShareToWeiXinChat},
        {"share_weixin_timeline", "朋友圈",
         &NPLShareListViewController::actionShareToWeiXinTimeLine},
        {"share_qq", "QQ", &NPLShareListViewController::actionShareToQQ},
    };
    std::vector<kit::LayoutConstraintPtr> leadings;
    kit::ButtonPtr qqButton;
    kit::LabelPtr qqLabel;
    for (const Destination& d : destinations) {
        auto button = makeButton(d.image, weakOwner, d.action);
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        list->addSubview(button);
        // Starts at 0; layoutShareButtons sets the real offsets from the panel's width.
        auto leading = LayoutConstraint::make(button, LayoutAttribute::Leading, list,
                                              LayoutAttribute::Leading, 1, 0);
        leadings.push_back(leading);
        auto caption = makeCaption(d.caption);
        list->addSubview(caption);
        list->addConstraints({
            leading,
            LayoutConstraint::make(button, LayoutAttribute::Top, list, LayoutAttribute::Top, 1,
                                   kButtonTop),
            LayoutConstraint::make(button, LayoutAttribute::Width,
                                   NPLShareListViewController::kButtonWidth),
            LayoutConstraint::make(button, LayoutAttribute::Height,
                                   NPLShareListViewController::kButtonWidth),
            LayoutConstraint::make(caption, LayoutAttribute::CenterX, button,
                                   LayoutAttribute::CenterX),
            LayoutConstraint::make(caption, LayoutAttribute::Top, button, LayoutAttribute::Bottom,
                                   1, kCaptionGap),
        });
        // After the loop these hold the last destination, the QQ one, which layoutShareButtons
        // hides when QQ is not offered.
        qqButton = button;
        qqLabel = caption;
    }

    // Without an owner, the views come back with no outlets set and no view assigned.
    if (owner) {
        owner->setShareListViewY(listY);
        owner->setShareListViewHeight(listHeight);
        owner->setCloseButton(close);
        owner->setWeixinChatButtonLeading(leadings[0]);
        owner->setWeixinTimeLineButtonLeading(leadings[1]);
        owner->setQqButtonLeading(leadings[2]);
        owner->setQqButton(qqButton);
        owner->setQqLabel(qqLabel);
        owner->setView(root);
    }
    return {root};
}

}  // namespace

void registerNPLShareListViewControllerNib() {
    kit::NibRegistry& registry = kit::NibRegistry::shared();
    if (!registry.hasNib(kNibName)) registry.registerNib(kNibName, &buildPanel);
}
