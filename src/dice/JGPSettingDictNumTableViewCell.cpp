/*
 * The -/+ settings row's behaviour. Each button tap becomes a step of −1 or +1 handed to the
 * delegate. The value label changes only through the fill and renew calls, all of which pass
 * through showValue. The delegate and both outlets are weak, so when one is gone its call does
 * nothing.
 */
#include "dice/JGPSettingDictNumTableViewCell.h"

#include "kit/graphics/font.h"

JGPSettingDictNumTableViewCell::JGPSettingDictNumTableViewCell(kit::MakeKey key)
    : kit::TableViewCell(key, kit::TableViewCellStyle::Default, "JGPSettingDictNumTableViewCell") {}

JGPSettingDictNumTableViewCell::~JGPSettingDictNumTableViewCell() = default;

void JGPSettingDictNumTableViewCell::awakeFromNib() {
    setBackgroundColor(kit::Color::clear());
}

void JGPSettingDictNumTableViewCell::fillWithTitle(const std::string& title, int64_t diceCount) {
    if (auto label = titleLabel()) label->setText(title);
    renewCount(diceCount);
}

void JGPSettingDictNumTableViewCell::fillWithTitle(const std::string& title,
                                                   const std::string& speed) {
    if (auto label = titleLabel()) label->setText(title);
    showValue(speed);
    // Only the text overload sets the 12-point font, after the text.
    if (auto label = countLabel()) label->setFont(kit::Font::systemFont(kTextValueFontSize));
}

void JGPSettingDictNumTableViewCell::actionPlus(kit::Control*) {
    valueChange(+1);
}

void JGPSettingDictNumTableViewCell::actionMinus(kit::Control*) {
    valueChange(-1);
}

void JGPSettingDictNumTableViewCell::valueChange(int64_t step) {
    // With no delegate the tap is dropped.
    if (auto listener = delegate()) listener->settingDiceNumCell(*this, step);
}

// The count is shown in decimal, so 5 becomes "5".
void JGPSettingDictNumTableViewCell::renewCount(int64_t count) {
    showValue(std::to_string(count));
}

void JGPSettingDictNumTableViewCell::renewGameTime(const std::string& text) {
    showValue(text);
}

void JGPSettingDictNumTableViewCell::renewSpeed(const std::string& text) {
    showValue(text);
}

void JGPSettingDictNumTableViewCell::showValue(const std::string& text) {
    if (auto label = countLabel()) label->setText(text);
}
