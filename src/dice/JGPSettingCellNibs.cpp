// The nibs of the settings panel's three rows: each holds one cell of its class, its views placed
// by constraints in the cell's content view, the outlets and the buttons' actions wired.
#include <memory>

#include "dice/JGPDiceNibParts.h"
#include "dice/JGPSettingCellNibs.h"
#include "dice/JGPSettingDictNumTableViewCell.h"
#include "dice/JGPSettingMoreTableViewCell.h"
#include "dice/JGPSettingTableViewCell.h"
#include "kit/graphics/image.h"
#include "kit/ui/button.h"
#include "kit/ui/constraint.h"
#include "kit/ui/image_view.h"
#include "kit/ui/label.h"
#include "kit/ui/nib.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutConstraint;

// The switch and -/+ rows are 240×53; the more row reuses the width at 42 tall.
constexpr kit::Rect kCellFrame{0, 0, 240, 53};
constexpr double kMargin = 18;
constexpr double kTitleFontSize = 15;
constexpr const char* kTitleColor = "#333333";

// Used for the count label as well as the titles.
kit::LabelPtr makeTitleLabel() {
    auto label = kit::Label::make();
    label->setFont(kit::Font::systemFont(kTitleFontSize));
    label->setTextColor(kit::colorWithHexString(kTitleColor));
    label->setBackgroundColor(kit::Color::clear());
    return label;
}

// Places `view` in `content`: its left (or right, for a negative margin) edge `margin` points
// inside, centred vertically, at `size` when given.
void place(const kit::ViewPtr& content, const kit::ViewPtr& view, double margin,
           kit::Size size = {-1, -1}) {
    // Autoresizing is turned off so only these constraints place the view. A negative margin on
    // the right edge pulls it inward: −18 puts the view's right edge 18 points inside. Only width
    // is checked against the default {−1, −1}, so a negative width adds no size constraints.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(view);
    if (margin >= 0) {
        content->addConstraint(LayoutConstraint::make(view, LayoutAttribute::Left, content,
                                                      LayoutAttribute::Left, 1, margin));
    } else {
        content->addConstraint(LayoutConstraint::make(view, LayoutAttribute::Right, content,
                                                      LayoutAttribute::Right, 1, margin));
    }
    content->addConstraint(LayoutConstraint::make(view, LayoutAttribute::CenterY, content,
                                                  LayoutAttribute::CenterY));
    if (size.width >= 0) {
        content->addConstraint(LayoutConstraint::make(view, LayoutAttribute::Width, size.width));
        content->addConstraint(LayoutConstraint::make(view, LayoutAttribute::Height, size.height));
    }
}

template <class Cell>
using CellAction = void (Cell::*)(kit::Control*);

template <class Cell>
void wire(const kit::ButtonPtr& button, const std::shared_ptr<Cell>& cell,
          CellAction<Cell> action) {
    // The button lives in the cell's content view, so capturing the cell strongly would form a
    // cycle. Once the cell is gone, taps do nothing.
    std::weak_ptr<Cell> weakCell = cell;
    button->addTarget(kit::ControlEvent::TouchUpInside,
                      [weakCell, action](kit::Control& sender, kit::ControlEvent) {
                          if (auto target = weakCell.lock()) ((*target).*action)(&sender);
                      });
}

// The selected image is set only when given; the switch uses it for its on state.
kit::ButtonPtr imageButton(const char* image, const char* selectedImage = nullptr) {
    auto button = kit::Button::make(kit::ButtonType::Custom);
    button->setImage(kit::Image::named(image), kit::ControlState::Normal);
    if (selectedImage) {
        button->setImage(kit::Image::named(selectedImage), kit::ControlState::Selected);
    }
    return button;
}

kit::NibRegistry::Objects buildSwitchCell(const std::shared_ptr<kit::Responder>&) {
    auto cell = kit::make<JGPSettingTableViewCell>();
    cell->setFrame(kCellFrame);
    kit::ViewPtr content = cell->contentView();

    auto title = makeTitleLabel();
    place(content, title, kMargin);
    cell->setTitleLabel(title);

    auto button = imageButton("setting_switch_off", "setting_switch_on");
    // The 52×32 switch hugs the right margin, and its tap sends actionStateChanged.
    place(content, button, -kMargin, {52, 32});
    wire(button, cell, &JGPSettingTableViewCell::actionStateChanged);
    cell->setSwitchButton(button);
    return {cell};
}

kit::NibRegistry::Objects buildDiceNumCell(const std::shared_ptr<kit::Responder>&) {
    auto cell = kit::make<JGPSettingDictNumTableViewCell>();
    cell->setFrame(kCellFrame);
    kit::ViewPtr content = cell->contentView();

    auto title = makeTitleLabel();
    place(content, title, kMargin);
    cell->setTitleLabel(title);

    constexpr double kButton = 30, kValueWidth = 40;
    auto plus = imageButton("setting_plus");
    // The controls are placed right to left and abut. At width 240 the plus spans 192–222, the
    // count 152–192 and the minus 122–152.
    place(content, plus, -kMargin, {kButton, kButton});
    wire(plus, cell, &JGPSettingDictNumTableViewCell::actionPlus);

    auto count = makeTitleLabel();
    count->setTextAlignment(kit::TextAlignment::Center);
    place(content, count, -(kMargin + kButton), {kValueWidth, kButton});
    cell->setCountLabel(count);

    auto minus = imageButton("setting_minus");
    place(content, minus, -(kMargin + kButton + kValueWidth), {kButton, kButton});
    wire(minus, cell, &JGPSettingDictNumTableViewCell::actionMinus);
    return {cell};
}

kit::NibRegistry::Objects buildMoreCell(const std::shared_ptr<kit::Responder>&) {
    auto cell = kit::make<JGPSettingMoreTableViewCell>();
    // The title starts at 18 + 28 + 12 = 58, which leaves 12 points past the icon's right edge at
    // 46.
    cell->setFrame({0, 0, kCellFrame.width(), 42});
    kit::ViewPtr content = cell->contentView();

    constexpr double kIcon = 28;
    auto icon = kit::ImageView::make();
    icon->setContentMode(kit::ContentMode::ScaleAspectFit);
    place(content, icon, kMargin, {kIcon, kIcon});
    cell->setIconImageView(icon);

    auto title = makeTitleLabel();
    place(content, title, kMargin + kIcon + 12);
    cell->setTitleLabel(title);
    return {cell};
}

}  // namespace

void registerJGPSettingCellNibs() {
    registerNibOnce("JGPSettingTableViewCell", &buildSwitchCell);
    registerNibOnce("JGPSettingDictNumTableViewCell", &buildDiceNumCell);
    registerNibOnce("JGPSettingMoreTableViewCell", &buildMoreCell);
}
