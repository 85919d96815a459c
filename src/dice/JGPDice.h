// One die: the face it shows, and the random draw that makes dice for both games.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/value.h"

class JGPDice {
  public:
    // The archive key of the point, and the type tag of an archived die.
    static constexpr const char* kCodingKeyPoint = "kJGPDiceKeyPoint";
    static constexpr const char* kClassName = "JGPDice";

    JGPDice() = default;  // point 0 until it is set
    explicit JGPDice(int64_t point) : point_(point) {}

    int64_t point() const { return point_; }
    void setPoint(int64_t point) { point_ = point; }

    // `count` new dice, each with a point from 1 to `faceCount` drawn independently from
    // kit::arc4random(). A count below 1 gives no dice; so does a face count below 1, which has
    // no valid point to draw. The receiver is not changed.
    std::vector<std::shared_ptr<JGPDice>> diceCount(int64_t count, int64_t faceCount) const;

    // The point as a plain decimal number ("3").
    std::string description() const;

    // Archived form: a dictionary tagged with the class name, holding the point as an integer.
    kit::Value encodeWithCoder() const;
    // A die from its archived form; point 0 when the point is missing or not an integer. Null when
    // the value is not an archived die.
    static std::shared_ptr<JGPDice> initWithCoder(const kit::Value& archived);

  private:
    int64_t point_ = 0;
};

// The key under which archived objects carry their class name.
inline constexpr const char* kJGPArchiveClassKey = "$class";
