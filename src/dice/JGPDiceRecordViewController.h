// The record strip: throw records as rows of small dice on a strip of paper.
//
// On the dice game screen it shows the throw just opened (displayOneRecord), clears it with an
// animation when the next game starts (clearAllRecord) and bounces during the five-of-a-kind show
// (upDownAnimation). On the history screen it shows the whole history and offers a clear mode: a
// long press (when allowTrash) slides a bin in and makes a delete button wiggle; the delete button
// empties the history while a ball drops into the bin; a second long press or cancelClear leaves
// clear mode. Leaving clear mode makes the list scrollable again.
//
// Calls made before the view has loaded keep their records: the table shows them once it loads.
// The view comes from the nib "JGPDiceRecordViewController": the table, the ball (tag 9000) and
// the two bin views (tags 9001, 9002), with the constraints that move them.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "dice/JGPDiceRecordInfo.h"
#include "kit/ui/button.h"
#include "kit/ui/constraint.h"
#include "kit/ui/table_view.h"
#include "kit/ui/view_controller.h"

class JGPDiceRecordViewController;

class JGPDiceRecordViewControllerDelegate {
  public:
    virtual ~JGPDiceRecordViewControllerDelegate() = default;
    // After every assignment of the clear mode (also when it does not change).
    virtual void diceRecordViewController(JGPDiceRecordViewController& /*controller*/,
                                          bool /*clearMode*/) {}
};

class JGPDiceRecordViewController : public kit::ViewController,
                                    public kit::TableViewDataSource,
                                    public kit::TableViewDelegate {
  public:
    static constexpr int kBallTag = 9000;
    static constexpr int kTrashTag = 9001;
    static constexpr int kTrashTopTag = 9002;
    static constexpr double kRowHeight = 46;
    // The paper above the first row, hidden by a negative top inset.
    static constexpr double kHeaderHeight = 150;
    // Constraint constants: the bin out of sight and in place, the ball in the bin and parked.
    static constexpr double kTrashOut = -93, kTrashTopOut = -17;
    static constexpr double kTrashIn = 0, kTrashTopIn = 76;
    static constexpr double kBallInTrash = -15, kBallParked = 317;
    // The bounce: 0.23-second steps between offsets 144 and 150 for about 11.8 seconds.
    static constexpr double kBounceStep = 0.23;
    static constexpr float kBounceLastCount = 51.304348f;

    static std::shared_ptr<JGPDiceRecordViewController> make();
    explicit JGPDiceRecordViewController(kit::MakeKey key);
    ~JGPDiceRecordViewController() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // ---- What the screens call ----
    // The list becomes that one record (nothing happens for null).
    void displayOneRecord(const std::shared_ptr<JGPDiceRecordInfo>& record);
    // The list becomes `list` (the history screen passes the record store's list).
    void displayRecordList(std::vector<std::shared_ptr<JGPDiceRecordInfo>> list);
    // Empties the list; the rows leave upwards.
    void clearAllRecord();
    // Empties the list and the stored history.
    void clearHistoryRecord();
    // Bounces the strip (the five-of-a-kind show).
    void upDownAnimation();
    // Leaves clear mode with the bin sliding out.
    void cancelClear();

    // ---- Properties ----
    bool allowTrash() const { return allowTrash_; }
    void setAllowTrash(bool allow) { allowTrash_ = allow; }
    bool shouldHideSeprator() const { return shouldHideSeprator_; }
    // Also the table's separators: none when true.
    void setShouldHideSeprator(bool hide);
    std::shared_ptr<JGPDiceRecordViewControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(const std::shared_ptr<JGPDiceRecordViewControllerDelegate>& delegate) {
        delegate_ = delegate;
    }
    const std::vector<std::shared_ptr<JGPDiceRecordInfo>>& recordInfoList() const {
        return recordInfoList_;
    }
    bool isClearMode() const { return isClearMode_; }
    // Tells the delegate.
    void setIsClearMode(bool on);
    const kit::ButtonPtr& clearButton() const { return clearButton_; }
    int count() const { return count_; }

    // Nib outlets.
    kit::TableViewPtr recordTableView() const { return recordTableView_.lock(); }
    void setRecordTableView(const kit::TableViewPtr& table) { recordTableView_ = table; }
    kit::LayoutConstraintPtr ballY() const { return ballY_.lock(); }
    void setBallY(const kit::LayoutConstraintPtr& c) { ballY_ = c; }
    kit::LayoutConstraintPtr trashY() const { return trashY_.lock(); }
    void setTrashY(const kit::LayoutConstraintPtr& c) { trashY_ = c; }
    kit::LayoutConstraintPtr trashTopY() const { return trashTopY_.lock(); }
    void setTrashTopY(const kit::LayoutConstraintPtr& c) { trashTopY_ = c; }

    // ---- Modes and actions ----
    void normalMode();
    void clearMode();
    // The long press.
    void actionClearMode(kit::GestureRecognizer& recognizer);
    // The delete button.
    void actionClear(kit::Control* sender);
    void hideTableView();
    void enableEditing();

    // ---- Table ----
    long tableViewNumberOfRowsInSection(kit::TableView& table, long section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView& table,
                                                           const kit::IndexPath& path) override;
    kit::TableViewCellPtr tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                         const kit::IndexPath& path) override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;

  private:
    // The bottom inset that lets the last rows scroll up: one row height per row.
    void applyRowInsets();
    void setInsets(const kit::EdgeInsets& insets);
    void placeClearButton();
    void moveConstraints(double trash, double trashTop);
    void setTrashHidden(bool hidden);
    void bounceStep();
    kit::ViewPtr viewWithTag(int tag);

    bool allowTrash_ = false;
    bool shouldHideSeprator_ = false;
    std::weak_ptr<JGPDiceRecordViewControllerDelegate> delegate_;
    std::weak_ptr<kit::TableView> recordTableView_;
    std::vector<std::shared_ptr<JGPDiceRecordInfo>> recordInfoList_;
    bool isClearMode_ = false;
    kit::ButtonPtr clearButton_;
    std::weak_ptr<kit::LayoutConstraint> ballY_;
    std::weak_ptr<kit::LayoutConstraint> trashY_;
    std::weak_ptr<kit::LayoutConstraint> trashTopY_;
    int count_ = 0;
};

// Registers the nib "JGPDiceRecordViewController" (once; later calls do nothing).
void registerJGPDiceRecordViewControllerNib();
