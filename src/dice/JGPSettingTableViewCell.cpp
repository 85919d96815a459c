/*
 * Shows a title and a switch button, and turns each touch on the switch into a flipped selected
 * state that it reports to a weakly held delegate. The cell stores no setting itself.
 */
#include "dice/JGPSettingTableViewCell.h"

JGPSettingTableViewCell::JGPSettingTableViewCell(kit::MakeKey key)
    : kit::TableViewCell(key, kit::TableViewCellStyle::Default, "JGPSettingTableViewCell") {}

JGPSettingTableViewCell::~JGPSettingTableViewCell() = default;

void JGPSettingTableViewCell::awakeFromNib() {
    setBackgroundColor(kit::Color::clear());
}

void JGPSettingTableViewCell::fillWithTitle(const std::string& title, bool isOn) {
    if (auto label = titleLabel()) label->setText(title);
    if (auto button = switchButton()) button->setSelected(isOn);
}

void JGPSettingTableViewCell::actionStateChanged(kit::Control*) {
    auto button = switchButton();
    if (!button) return;
    // Flipped before the delegate is told, so the delegate reads the state the user now sees. With
    // no delegate, only the look changes.
    button->setSelected(!button->isSelected());
    if (auto listener = delegate()) listener->settingStateDidChange(*this, button->isSelected());
}
