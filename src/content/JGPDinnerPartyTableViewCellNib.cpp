// The dinner-party row's nib: the thumbnail at the left, the title beside it in white, on a clear
// background (the list's picture shows through).
#include "content/JGPDinnerPartyTableViewCell.h"
#include "kit/graphics/color.h"
#include "kit/graphics/font.h"
#include "kit/ui/screen.h"

namespace {

constexpr const char* kNibName = "JGPDinnerPartyTableViewCell";
constexpr double kRowHeight = 88.2;
constexpr kit::Rect kThumbFrame{{12, 9}, {94, 70}};
constexpr double kTitleLeft = 118;
constexpr double kTitleRightMargin = 12;

// Keeps the title beside the thumbnail at any width.
class DinnerPartyCell : public JGPDinnerPartyTableViewCell {
  public:
    using JGPDinnerPartyTableViewCell::JGPDinnerPartyTableViewCell;

    void layoutSubviews() override {
        JGPDinnerPartyTableViewCell::layoutSubviews();
        if (auto title = titleLabel()) {
            title->setFrame({{kTitleLeft, kThumbFrame.origin.y},
                             {std::max(0.0, bounds().width() - kTitleLeft - kTitleRightMargin),
                              kThumbFrame.size.height}});
        }
    }
};

kit::NibRegistry::Objects buildCell(const std::shared_ptr<kit::Responder>&) {
    auto cell = kit::make<DinnerPartyCell>();
    cell->setFrame({0, 0, kit::Screen::main().bounds().width(), kRowHeight});
    cell->setBackgroundColor(kit::Color::clear());
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    auto content = cell->contentView();
    content->setBackgroundColor(kit::Color::clear());

    auto thumb = kit::ImageView::make(kThumbFrame);
    thumb->setContentMode(kit::ContentMode::ScaleAspectFill);
    thumb->setBackgroundColor(kit::Color::white(0.15, 0.6));
    content->addSubview(thumb);

    auto title = kit::Label::make();
    title->setFont(kit::Font::boldSystemFont(16));
    title->setTextColor(kit::Color::white());
    title->setNumberOfLines(2);
    content->addSubview(title);

    cell->setThumbImageView(thumb);
    cell->setTitleLabel(title);
    return {cell};
}

}  // namespace

void registerJGPDinnerPartyTableViewCellNib() {
    kit::NibRegistry& registry = kit::NibRegistry::shared();
    if (!registry.hasNib(kNibName)) registry.registerNib(kNibName, &buildCell);
}
