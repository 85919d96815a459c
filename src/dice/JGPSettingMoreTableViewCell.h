// The entry row of the settings panel: an icon and a title (share the app, about, the dice
// records). Selecting it is the panel's business. Laid out by the nib
// "JGPSettingMoreTableViewCell".
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "kit/ui/image_view.h"
#include "kit/ui/label.h"
#include "kit/ui/table_view.h"

class JGPSettingMoreTableViewCell : public kit::TableViewCell {
  public:
    explicit JGPSettingMoreTableViewCell(kit::MakeKey key);
    ~JGPSettingMoreTableViewCell() override;

    // A clear background.
    void awakeFromNib() override;

    // The bundle image named `icon` and the title.
    void fillIcon(const std::string& icon, const std::string& title);

    // Nib outlets.
    kit::ImageViewPtr iconImageView() const { return iconImageView_.lock(); }
    void setIconImageView(const kit::ImageViewPtr& view) { iconImageView_ = view; }
    kit::LabelPtr titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(const kit::LabelPtr& label) { titleLabel_ = label; }

  private:
    std::weak_ptr<kit::ImageView> iconImageView_;
    std::weak_ptr<kit::Label> titleLabel_;
};
