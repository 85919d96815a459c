#include "dice/JGPDiceRecordTableViewCell.h"

#include <string>

#include "dice/JGPDiceNibParts.h"
#include "kit/graphics/image.h"
#include "kit/ui/constraint.h"
#include "kit/ui/nib.h"

// ---- One die ----

std::shared_ptr<JGPDiceRecordViewCell> JGPDiceRecordViewCell::make(const kit::Rect& frame) {
    auto cell = kit::make<JGPDiceRecordViewCell>(frame);
    cell->addSubview(cell->pointImageView_);
    return cell;
}

JGPDiceRecordViewCell::JGPDiceRecordViewCell(kit::MakeKey key, const kit::Rect& frame)
    : kit::View(key, frame == kit::Rect{} ? kit::Rect{0, 0, kSize, kSize} : frame),
      pointImageView_(kit::ImageView::make()) {
    pointImageView_->setContentMode(kit::ContentMode::ScaleAspectFit);
}

JGPDiceRecordViewCell::~JGPDiceRecordViewCell() = default;

void JGPDiceRecordViewCell::setDice(std::shared_ptr<JGPDice> dice) {
    dice_ = std::move(dice);
    pointImageView_->setImage(
        dice_ ? kit::Image::named("touzi_small_" + std::to_string(dice_->point())) : nullptr);
}

void JGPDiceRecordViewCell::layoutSubviews() {
    kit::View::layoutSubviews();
    const kit::Rect b = bounds();
    pointImageView_->setFrame({0, (b.height() - b.width()) / 2, b.width(), b.width()});
}

// ---- One throw ----

JGPDiceRecordView::JGPDiceRecordView(kit::MakeKey key, const kit::Rect& frame)
    : kit::View(key, frame) {}

JGPDiceRecordView::~JGPDiceRecordView() = default;

void JGPDiceRecordView::setDiceRecordInfo(std::shared_ptr<JGPDiceRecordInfo> info) {
    diceRecordInfo_ = std::move(info);
    for (const auto& old : diceViews_) old->removeFromSuperview();
    diceViews_.clear();
    if (diceRecordInfo_) {
        for (const auto& die : diceRecordInfo_->diceIncrementalRange()) {
            auto view = JGPDiceRecordViewCell::make();
            view->setDice(die);
            addSubview(view);
            diceViews_.push_back(view);
        }
    }
    setNeedsLayout();
}

void JGPDiceRecordView::layoutSubviews() {
    kit::View::layoutSubviews();
    const double n = double(diceViews_.size());
    const double w = bounds().width();
    const double size = JGPDiceRecordViewCell::kSize;
    const double step = n < 2 ? size : ((w - 2 * kMargin) - size * n) / (n - 1) + size;
    for (size_t i = 0; i < diceViews_.size(); ++i) {
        const kit::Rect f = diceViews_[i]->frame();
        diceViews_[i]->setFrame({kMargin + step * double(i), f.minY(), f.width(), bounds().height()});
    }
}

// ---- The row ----

JGPDiceRecordTableViewCell::JGPDiceRecordTableViewCell(kit::MakeKey key)
    : kit::TableViewCell(key, kit::TableViewCellStyle::Default, "JGPDiceRecordTableViewCell") {}

JGPDiceRecordTableViewCell::~JGPDiceRecordTableViewCell() = default;

void JGPDiceRecordTableViewCell::awakeFromNib() {
    using kit::LayoutAttribute;
    using kit::LayoutConstraint;
    recordView_ = JGPDiceRecordView::make();
    recordView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    kit::ViewPtr content = contentView();
    content->addSubview(recordView_);
    content->addConstraints({
        LayoutConstraint::make(recordView_, LayoutAttribute::Top, content, LayoutAttribute::Top),
        LayoutConstraint::make(recordView_, LayoutAttribute::Bottom, content,
                               LayoutAttribute::Bottom),
        LayoutConstraint::make(recordView_, LayoutAttribute::CenterX, content,
                               LayoutAttribute::CenterX),
        LayoutConstraint::make(recordView_, LayoutAttribute::Width, content,
                               LayoutAttribute::Width, 0.8),
    });
    setBackgroundColor(kit::Color::clear());
}

void JGPDiceRecordTableViewCell::fillWithDiceRecordInfo(
    const std::shared_ptr<JGPDiceRecordInfo>& info) {
    if (recordView_) recordView_->setDiceRecordInfo(info);
}

// The row's nib: one cell on a strip of the paper, no highlight when touched.
void registerJGPDiceRecordTableViewCellNib() {
    registerNibOnce("JGPDiceRecordTableViewCell", [](const std::shared_ptr<kit::Responder>&) {
        auto cell = kit::make<JGPDiceRecordTableViewCell>();
        cell->setFrame({0, 0, 240, 46});
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        auto paper = kit::ImageView::make(kit::Image::named("paper_repeat_bg"));
        cell->setBackgroundView(paper);
        return kit::NibRegistry::Objects{cell};
    });
}
