// The rows of the record strip: one throw as small die pictures, sorted by point and spread evenly
// with 30-point margins.
//
// - JGPDiceRecordViewCell: one die, 20 points wide, its picture "touzi_small_<point>" a square as
//   wide as the cell, centred vertically.
// - JGPDiceRecordView: one throw's dice views.
// - JGPDiceRecordTableViewCell: the table row (nib "JGPDiceRecordTableViewCell"), holding a
//   JGPDiceRecordView over 0.8 of its width.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "dice/JGPDice.h"
#include "dice/JGPDiceRecordInfo.h"
#include "kit/ui/image_view.h"
#include "kit/ui/table_view.h"
#include "kit/ui/view.h"

class JGPDiceRecordViewCell : public kit::View {
  public:
    static constexpr double kSize = 20;

    // A zero frame takes the size 20 × 20. The picture's view is made and added here.
    static std::shared_ptr<JGPDiceRecordViewCell> make(const kit::Rect& frame = {});
    explicit JGPDiceRecordViewCell(kit::MakeKey key, const kit::Rect& frame = {});
    ~JGPDiceRecordViewCell() override;

    const std::shared_ptr<JGPDice>& dice() const { return dice_; }
    // Keeps the die and shows "touzi_small_<point>".
    void setDice(std::shared_ptr<JGPDice> dice);
    const kit::ImageViewPtr& pointImageView() const { return pointImageView_; }

    void layoutSubviews() override;

  private:
    std::shared_ptr<JGPDice> dice_;
    kit::ImageViewPtr pointImageView_;
};

class JGPDiceRecordView : public kit::View {
  public:
    static std::shared_ptr<JGPDiceRecordView> make(const kit::Rect& frame = {}) {
        return kit::make<JGPDiceRecordView>(frame);
    }
    // The margin before the first die and after the last.
    static constexpr double kMargin = 30;

    explicit JGPDiceRecordView(kit::MakeKey key, const kit::Rect& frame = {});
    ~JGPDiceRecordView() override;

    const std::shared_ptr<JGPDiceRecordInfo>& diceRecordInfo() const { return diceRecordInfo_; }
    // Keeps the record and makes one die view per die, sorted ascending by point.
    void setDiceRecordInfo(std::shared_ptr<JGPDiceRecordInfo> info);
    const std::vector<std::shared_ptr<JGPDiceRecordViewCell>>& diceViews() const {
        return diceViews_;
    }

    void layoutSubviews() override;

  private:
    std::shared_ptr<JGPDiceRecordInfo> diceRecordInfo_;
    std::vector<std::shared_ptr<JGPDiceRecordViewCell>> diceViews_;
};

class JGPDiceRecordTableViewCell : public kit::TableViewCell {
  public:
    explicit JGPDiceRecordTableViewCell(kit::MakeKey key);
    ~JGPDiceRecordTableViewCell() override;

    // Makes the record view in the content view (top, bottom, centre, 0.8 of the width); a clear
    // background.
    void awakeFromNib() override;

    void fillWithDiceRecordInfo(const std::shared_ptr<JGPDiceRecordInfo>& info);

    const std::shared_ptr<JGPDiceRecordView>& recordView() const { return recordView_; }

  private:
    std::shared_ptr<JGPDiceRecordView> recordView_;
};

// Registers the nib "JGPDiceRecordTableViewCell" (once; later calls do nothing).
void registerJGPDiceRecordTableViewCellNib();
