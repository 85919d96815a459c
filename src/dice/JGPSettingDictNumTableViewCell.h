// The -/+ row of the settings panel: a title, a minus button, the value and a plus button. The
// value is the dice count, or a speed or game-time text of the red-envelope game.
//
// The row changes nothing itself: -/+ only tell the delegate (the panel) the step, and the value
// shown changes when the panel answers with renewCount, renewSpeed or renewGameTime. Laid out by
// the nib "JGPSettingDictNumTableViewCell", whose buttons send actionMinus and actionPlus.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kit/ui/control.h"
#include "kit/ui/label.h"
#include "kit/ui/table_view.h"

class JGPSettingDictNumTableViewCell;

class JGPSettingDictNumTableViewCellDelegate {
  public:
    virtual ~JGPSettingDictNumTableViewCellDelegate() = default;
    // A -/+ tap on `cell`: -1 for minus, +1 for plus.
    virtual void settingDiceNumCell(JGPSettingDictNumTableViewCell& /*cell*/,
                                    int64_t /*valueChange*/) {}
};

class JGPSettingDictNumTableViewCell : public kit::TableViewCell {
  public:
    // The value's font for speed and time texts.
    static constexpr double kTextValueFontSize = 12;

    explicit JGPSettingDictNumTableViewCell(kit::MakeKey key);
    ~JGPSettingDictNumTableViewCell() override;

    // A clear background.
    void awakeFromNib() override;

    // The title and the count in decimal digits; the value keeps the nib's font.
    void fillWithTitle(const std::string& title, int64_t diceCount);
    // The title and a text value (a speed or a game time) in the 12-point system font.
    void fillWithTitle(const std::string& title, const std::string& speed);

    void actionPlus(kit::Control* sender);
    void actionMinus(kit::Control* sender);
    // Tells the delegate the step.
    void valueChange(int64_t step);

    // What the panel answers with.
    void renewCount(int64_t count);
    void renewGameTime(const std::string& text);
    void renewSpeed(const std::string& text);

    std::shared_ptr<JGPSettingDictNumTableViewCellDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(const std::shared_ptr<JGPSettingDictNumTableViewCellDelegate>& delegate) {
        delegate_ = delegate;
    }

    // Nib outlets.
    kit::LabelPtr titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(const kit::LabelPtr& label) { titleLabel_ = label; }
    kit::LabelPtr countLabel() const { return countLabel_.lock(); }
    void setCountLabel(const kit::LabelPtr& label) { countLabel_ = label; }

  private:
    void showValue(const std::string& text);

    std::weak_ptr<JGPSettingDictNumTableViewCellDelegate> delegate_;
    std::weak_ptr<kit::Label> titleLabel_;
    std::weak_ptr<kit::Label> countLabel_;
};
