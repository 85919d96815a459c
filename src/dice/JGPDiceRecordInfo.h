// One opened throw of the dice cup, and the five-of-a-kind ("BaoZi") test.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "dice/JGPDice.h"
#include "kit/foundation/value.h"

class JGPDiceRecordInfo {
  public:
    static constexpr const char* kCodingKeyList = "kJGPDiceRecordInfoKeyList";
    static constexpr const char* kClassName = "JGPDiceRecordInfo";

    JGPDiceRecordInfo() = default;
    explicit JGPDiceRecordInfo(std::vector<std::shared_ptr<JGPDice>> diceList)
        : diceList_(std::move(diceList)) {}

    // A record from comma-separated points ("1,2,3"): one die per piece, whose point is the
    // piece's leading integer (0 when it has none), in the order of the text.
    static std::shared_ptr<JGPDiceRecordInfo> initWithString(std::string_view text);

    const std::vector<std::shared_ptr<JGPDice>>& diceList() const { return diceList_; }
    void setDiceList(std::vector<std::shared_ptr<JGPDice>> list) { diceList_ = std::move(list); }

    // The dice sorted by point, ascending.
    std::vector<std::shared_ptr<JGPDice>> diceIncrementalRange() const;

    // True for a throw of exactly five dice whose faces other than one are all equal (ones are
    // wild; five ones count too).
    bool checkDice() const;

    // Archived form: a dictionary tagged with the class name holding the archived dice.
    kit::Value encodeWithCoder() const;
    // A record from its archived form. Null unless the value is an archived record whose list is an
    // array of archived dice, each with a point from 1 to 6.
    static std::shared_ptr<JGPDiceRecordInfo> initWithCoder(const kit::Value& archived);

  private:
    std::vector<std::shared_ptr<JGPDice>> diceList_;
};
