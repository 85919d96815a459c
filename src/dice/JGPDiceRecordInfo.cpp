/*
 * Parses, sorts, tests and archives one throw. checkDice works on the sorted copy from
 * diceIncrementalRange, and initWithCoder rebuilds each die through JGPDice::initWithCoder,
 * rejecting the whole record if any die fails.
 */
#include "dice/JGPDiceRecordInfo.h"

#include <algorithm>

#include "kit/foundation/text_number.h"

namespace {

constexpr int64_t kLowestPoint = 1;
constexpr int64_t kHighestPoint = 6;

}  // namespace

std::shared_ptr<JGPDiceRecordInfo> JGPDiceRecordInfo::initWithString(std::string_view text) {
    std::vector<std::shared_ptr<JGPDice>> list;
    size_t start = 0;
    // Each piece up to the next comma becomes one die, so "4,,2" gives three dice and a trailing
    // comma adds one more die at the end.
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string_view piece = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        list.push_back(std::make_shared<JGPDice>(kit::parseLeadingInteger(piece)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return std::make_shared<JGPDiceRecordInfo>(std::move(list));
}

std::vector<std::shared_ptr<JGPDice>> JGPDiceRecordInfo::diceIncrementalRange() const {
    std::vector<std::shared_ptr<JGPDice>> sorted;
    for (const auto& d : diceList_) {
        if (d) sorted.push_back(d);
    }
    // Null dice are left out. The stable sort keeps equal points in list order, and the result
    // shares the list's die objects.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->point() < b->point(); });
    return sorted;
}

bool JGPDiceRecordInfo::checkDice() const {
    const auto sorted = diceIncrementalRange();
    // A null entry shrinks the sorted copy, so a five-slot list that holds a null also fails.
    if (diceList_.size() != 5 || sorted.size() != 5) return false;
    const int64_t first = sorted.front()->point();
    const int64_t last = sorted.back()->point();
    if (first == last) return true;
    for (const auto& d : sorted) {
        // Because the dice are sorted, the first non-one die is the smallest non-one; if it equals
        // the largest, every non-one matches. 1,1,4,4,4 passes (4 == 4); 1,2,4,4,4 fails (2 != 4).
        if (d->point() != 1) return d->point() == last;
    }
    return false;
}

kit::Value JGPDiceRecordInfo::encodeWithCoder() const {
    kit::Value::Array dice;
    for (const auto& d : diceList_) {
        if (d) dice.push_back(d->encodeWithCoder());
    }
    kit::Value::Dictionary record;
    record.emplace(kJGPArchiveClassKey, kClassName);
    record.emplace(kCodingKeyList, std::move(dice));
    return kit::Value(std::move(record));
}

std::shared_ptr<JGPDiceRecordInfo> JGPDiceRecordInfo::initWithCoder(const kit::Value& archived) {
    if (!archived.isDictionary()) return nullptr;
    const kit::Value* cls = archived.find(kJGPArchiveClassKey);
    if (!cls || !cls->isString() || cls->asString() != kClassName) return nullptr;
    const kit::Value* list = archived.find(kCodingKeyList);
    if (!list || !list->isArray()) return nullptr;
    std::vector<std::shared_ptr<JGPDice>> dice;
    for (const kit::Value& item : list->asArray()) {
        auto d = JGPDice::initWithCoder(item);
        // One unreadable die, or one outside 1 to 6, rejects the whole record; an empty list still
        // gives a record with no dice.
        if (!d || d->point() < kLowestPoint || d->point() > kHighestPoint) return nullptr;
        dice.push_back(std::move(d));
    }
    return std::make_shared<JGPDiceRecordInfo>(std::move(dice));
}
