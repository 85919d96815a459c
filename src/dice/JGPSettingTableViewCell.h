// The switch row of the settings panel: a title and a switch button whose selected state is the
// setting's state (selected = on).
//
// The row stores nothing itself: a touch flips the switch's look at once and then tells the
// delegate (the panel), which writes the setting. Laid out by the nib "JGPSettingTableViewCell",
// whose switch sends its touch-up-inside to actionStateChanged.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "kit/ui/button.h"
#include "kit/ui/label.h"
#include "kit/ui/table_view.h"

class JGPSettingTableViewCell;

class JGPSettingTableViewCellDelegate {
  public:
    virtual ~JGPSettingTableViewCellDelegate() = default;
    // The switch of `cell` now shows `newState`.
    virtual void settingStateDidChange(JGPSettingTableViewCell& /*cell*/, bool /*newState*/) {}
};

class JGPSettingTableViewCell : public kit::TableViewCell {
  public:
    explicit JGPSettingTableViewCell(kit::MakeKey key);
    ~JGPSettingTableViewCell() override;

    // A clear background.
    void awakeFromNib() override;

    // The title and the switch's state.
    void fillWithTitle(const std::string& title, bool isOn);
    // The switch's action: flips its selected state, then tells the delegate the new state.
    void actionStateChanged(kit::Control* sender);

    std::shared_ptr<JGPSettingTableViewCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<JGPSettingTableViewCellDelegate>& delegate) {
        delegate_ = delegate;
    }

    // Nib outlets.
    kit::LabelPtr titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(const kit::LabelPtr& label) { titleLabel_ = label; }
    kit::ButtonPtr switchButton() const { return switchButton_.lock(); }
    void setSwitchButton(const kit::ButtonPtr& button) { switchButton_ = button; }

  private:
    std::weak_ptr<JGPSettingTableViewCellDelegate> delegate_;
    std::weak_ptr<kit::Label> titleLabel_;
    std::weak_ptr<kit::Button> switchButton_;
};
