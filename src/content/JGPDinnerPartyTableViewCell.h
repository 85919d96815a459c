// A row of the dinner-party list: the article's thumbnail (loaded from the first cover address,
// the newest load winning in a reused row, decoded no larger than the thumbnail shows it) and its
// title over the list's background. Highlighted, the title turns green.
//
// Built by the nib "JGPDinnerPartyTableViewCell" (dequeOrCreateInTable).
//
// Main thread only.
#pragma once

#include <memory>

#include "content/CMSContentListInfo.h"
#include "kit/ui/image_view.h"
#include "kit/ui/label.h"
#include "kit/ui/nib.h"
#include "kit/ui/table_view.h"

class JGPDinnerPartyTableViewCell : public kit::TableViewCell {
  public:
    static constexpr const char* kHighlightedTitleColor = "4FAD75";
    static constexpr const char* kTitleShadowColor = "000000";
    static constexpr double kTitleShadowAlpha = 0.7;
    static constexpr double kUnhighlightDuration = 0.3;

    explicit JGPDinnerPartyTableViewCell(kit::MakeKey key);
    ~JGPDinnerPartyTableViewCell() override;

    // Shadows of the thumbnail and the title.
    void awakeFromNib() override;
    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;

    const std::shared_ptr<CMSContentListInfo>& contentInfo() const { return contentInfo_; }
    // Shows the item: its first cover picture (only a web address loads; anything else leaves
    // the thumbnail empty) and its title (of a long one, what the two lines show and a character
    // more, which the label shows as it would the whole title).
    void setContentInfo(std::shared_ptr<CMSContentListInfo> contentInfo);

    // ---- nib outlets ----
    kit::ImageViewPtr thumbImageView() const { return thumbImageView_.lock(); }
    void setThumbImageView(const kit::ImageViewPtr& v) { thumbImageView_ = v; }
    kit::LabelPtr titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(const kit::LabelPtr& v) { titleLabel_ = v; }

  private:
    std::shared_ptr<CMSContentListInfo> contentInfo_;
    std::weak_ptr<kit::ImageView> thumbImageView_;
    std::weak_ptr<kit::Label> titleLabel_;
};

// Registers the nib "JGPDinnerPartyTableViewCell" (once).
void registerJGPDinnerPartyTableViewCellNib();
