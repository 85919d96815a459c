#include "content/JGPDinnerPartyTableViewCell.h"

#include "kit/graphics/color.h"
#include "kit/net/image_view_loading.h"
#include "kit/ui/web_view.h"

JGPDinnerPartyTableViewCell::JGPDinnerPartyTableViewCell(kit::MakeKey key)
    : kit::TableViewCell(key, kit::TableViewCellStyle::Default) {}

JGPDinnerPartyTableViewCell::~JGPDinnerPartyTableViewCell() = default;

void JGPDinnerPartyTableViewCell::awakeFromNib() {
    if (auto thumb = thumbImageView()) {
        const auto& layer = thumb->layer();
        layer->setShadowColor(kit::Color::black());
        layer->setShadowOffset({1, 1});
        layer->setShadowOpacity(0.8);
        layer->setShadowRadius(1);
    }
    if (auto title = titleLabel()) {
        title->setShadowColor(kit::colorWithHexString(kTitleShadowColor, kTitleShadowAlpha));
        title->setShadowOffset({1, 1});
    }
}

void JGPDinnerPartyTableViewCell::setSelected(bool selected, bool animated) {
    kit::TableViewCell::setSelected(selected, animated);
}

void JGPDinnerPartyTableViewCell::setHighlighted(bool highlighted, bool animated) {
    kit::TableViewCell::setHighlighted(highlighted, animated);
    auto title = titleLabel();
    if (!title) return;
    if (highlighted) {
        title->setTextColor(kit::colorWithHexString(kHighlightedTitleColor));
        title->setShadowColor(kit::Color::clear());
        return;
    }
    kit::View::animate(
        kUnhighlightDuration, 0, kit::AnimationOptions::None, kit::AnimationCurve::EaseOut,
        [title] {
            title->setTextColor(kit::Color::white());
            title->setShadowColor(kit::colorWithHexString(kTitleShadowColor, kTitleShadowAlpha));
        });
}

void JGPDinnerPartyTableViewCell::setContentInfo(std::shared_ptr<CMSContentListInfo> contentInfo) {
    contentInfo_ = std::move(contentInfo);
    if (auto thumb = thumbImageView()) {
        auto url = contentInfo_ ? contentInfo_->firstCoverImageUrl() : std::nullopt;
        if (url && kit::isWebUrl(*url)) {
            kit::setImageWithUrl(thumb, *url);
        } else {
            // Nothing to load: an earlier row's picture must not arrive here later.
            kit::cancelImageLoad(*thumb);
            thumb->setImage(nullptr);
        }
    }
    if (auto title = titleLabel()) {
        title->setText(contentInfo_ ? contentInfo_->title().value_or("") : std::string());
    }
}
