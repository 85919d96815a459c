// The history screen "历史记录": the last 10 opened throws of the dice game, newest first, on the
// record strip, whose clear mode empties the history. A cancel button in the navigation bar is
// shown exactly while the strip is in clear mode.
//
// Its view comes from the nib "JGPHistoryViewController", which holds a header label above the
// list.
//
// Main thread only.
#pragma once

#include <memory>

#include "app/JGPBaseViewController.h"
#include "dice/JGPDiceRecordViewController.h"
#include "kit/ui/button.h"
#include "kit/ui/label.h"

class JGPHistoryViewController : public JGPBaseViewController,
                                 public JGPDiceRecordViewControllerDelegate {
  public:
    static constexpr const char* kTitle = "历史记录";
    static constexpr double kTitleFontSize = 18;

    static std::shared_ptr<JGPHistoryViewController> make();
    explicit JGPHistoryViewController(kit::MakeKey key);
    ~JGPHistoryViewController() override;

    void viewDidLoad() override;

    // The strip's clear mode: the cancel button shows while it is on.
    void diceRecordViewController(JGPDiceRecordViewController& controller,
                                  bool clearMode) override;
    // The cancel button's action.
    void actionCancelClear(kit::Control* sender);
    void addCancelButton();

    // Nib outlet.
    kit::LabelPtr headerLabel() const { return headerLabel_.lock(); }
    void setHeaderLabel(const kit::LabelPtr& label) { headerLabel_ = label; }

    const kit::ButtonPtr& cancelClearButton() const { return cancelClearButton_; }
    const std::shared_ptr<JGPDiceRecordViewController>& diceRecordViewController() const {
        return diceRecordViewController_;
    }

  private:
    std::weak_ptr<kit::Label> headerLabel_;
    kit::ButtonPtr cancelClearButton_;
    std::shared_ptr<JGPDiceRecordViewController> diceRecordViewController_;
};

// Registers the nib "JGPHistoryViewController" (once; later calls do nothing).
void registerJGPHistoryViewControllerNib();
