#include "content/JGPDinnerPartyTableViewCell.h"

#include <string_view>
#include <vector>

#include "kit/graphics/color.h"
#include "kit/graphics/text.h"
#include "kit/net/image_view_loading.h"
#include "kit/ui/screen.h"
#include "kit/ui/web_view.h"

namespace {

// What a label of `width` points is given of `title`: the whole title when it fits in two lines;
// else its start up to the first character that wraps into a third line. The label lays that out
// as it would the whole title (the same first line, and a second too long for the width, cut with
// the ellipsis at the same place), and no frame lays out the rest of a long title, which no line
// shows.
std::string shownTitle(const std::string& title, const kit::Font& font, double width) {
    if (!(width > 0)) return title;
    auto height = [&](std::string_view text, int lines) {
        return kit::measureText(text, font, width, lines, kit::LineBreakMode::WordWrap).height;
    };
    const double twoLines = height(title, 2);
    if (height(title, 0) <= twoLines) return title;
    // The starts of its characters, and the most of them that wrap into two lines.
    std::vector<size_t> starts;
    for (size_t i = 0; i < title.size(); ++i)
        if ((static_cast<unsigned char>(title[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(title.size());
    size_t fit = 0, over = starts.size() - 1;  // in characters
    while (over - fit > 1) {
        const size_t mid = (fit + over) / 2;
        if (height(std::string_view(title).substr(0, starts[mid]), 0) <= twoLines)
            fit = mid;
        else
            over = mid;
    }
    return title.substr(0, starts[over]);
}

}  // namespace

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
            // Shown with aspect fill: decoded no larger than it takes to cover the thumbnail's
            // pixels, whatever size the picture claims.
            kit::ImageLoadOptions options;
            const double scale = kit::Screen::main().scale();
            options.shownIn = kit::PixelBox{thumb->bounds().width() * scale,
                                            thumb->bounds().height() * scale, true};
            kit::setImageWithUrl(thumb, *url, nullptr, {}, options);
        } else {
            // Nothing to load: an earlier row's picture must not arrive here later.
            kit::cancelImageLoad(*thumb);
            thumb->setImage(nullptr);
        }
    }
    if (auto title = titleLabel()) {
        layoutIfNeeded();  // the title's width
        title->setText(contentInfo_ ? shownTitle(contentInfo_->title().value_or(""), title->font(),
                                                 title->bounds().width())
                                    : std::string());
    }
}
