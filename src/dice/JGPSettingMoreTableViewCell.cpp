/*
 * Fills the icon-and-title entry row through its weakly held nib outlets and clears its background
 * after the nib loads. Each fill step is skipped when its outlet view is gone.
 */
#include "dice/JGPSettingMoreTableViewCell.h"

#include "kit/graphics/image.h"

JGPSettingMoreTableViewCell::JGPSettingMoreTableViewCell(kit::MakeKey key)
    : kit::TableViewCell(key, kit::TableViewCellStyle::Default, "JGPSettingMoreTableViewCell") {}

JGPSettingMoreTableViewCell::~JGPSettingMoreTableViewCell() = default;

void JGPSettingMoreTableViewCell::awakeFromNib() {
    setBackgroundColor(kit::Color::clear());
}

void JGPSettingMoreTableViewCell::fillIcon(const std::string& icon, const std::string& title) {
    if (auto view = iconImageView()) view->setImage(kit::Image::named(icon));
    if (auto label = titleLabel()) label->setText(title);
}
