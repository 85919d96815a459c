/*
 * Makes random dice and turns a die into text or its archived dictionary and back; the record
 * class builds its throws and archives from these.
 */
#include "dice/JGPDice.h"

#include "kit/foundation/random.h"

std::vector<std::shared_ptr<JGPDice>> JGPDice::diceCount(int64_t count, int64_t faceCount) const {
    std::vector<std::shared_ptr<JGPDice>> dice;
    // Stopping here also keeps the modulo below from dividing by zero, or by a negative count cast
    // to a huge unsigned value.
    if (count < 1 || faceCount < 1) return dice;
    const auto faces = static_cast<uint64_t>(faceCount);
    for (int64_t i = 0; i < count; ++i) {
        const uint64_t r = kit::arc4random();
        // The remainder maps the draw to 0..faces-1 and the +1 shifts it to 1..faces; for
        // faceCount 6 a draw of 17 gives 17 % 6 = 5, so point 6.
        dice.push_back(std::make_shared<JGPDice>(static_cast<int64_t>(r % faces) + 1));
    }
    return dice;
}

std::string JGPDice::description() const {
    return std::to_string(point_);
}

kit::Value JGPDice::encodeWithCoder() const {
    kit::Value::Dictionary d;
    d.emplace(kJGPArchiveClassKey, kClassName);
    d.emplace(kCodingKeyPoint, point_);
    return kit::Value(std::move(d));
}

std::shared_ptr<JGPDice> JGPDice::initWithCoder(const kit::Value& archived) {
    if (!archived.isDictionary()) return nullptr;
    const kit::Value* cls = archived.find(kJGPArchiveClassKey);
    if (!cls || !cls->isString() || cls->asString() != kClassName) return nullptr;
    auto dice = std::make_shared<JGPDice>();
    if (const kit::Value* p = archived.find(kCodingKeyPoint); p && p->isInteger()) {
        dice->setPoint(p->asInteger());
    }
    return dice;
}
