#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "dice/JGPDice.h"
#include "kit/foundation/random.h"

namespace {

class JGPDiceTest : public ::testing::Test {
  protected:
    void TearDown() override { kit::setRandomSourceForTesting(nullptr); }

    std::vector<int64_t> points(const std::vector<std::shared_ptr<JGPDice>>& dice) {
        std::vector<int64_t> out;
        for (const auto& d : dice) out.push_back(d->point());
        return out;
    }
};

TEST_F(JGPDiceTest, DrawTakesTheRemainderOfUnsigned32BitValues) {
    auto source = std::make_shared<kit::ScriptedRandomSource>(
        std::vector<uint32_t>{0, 5, 6, 11, 0xFFFFFFFFu, 0x80000000u});
    kit::setRandomSourceForTesting(source);
    JGPDice generator;
    // 0xFFFFFFFF % 6 = 3 and 0x80000000 % 6 = 2 as unsigned values.
    EXPECT_EQ(points(generator.diceCount(6, 6)), (std::vector<int64_t>{1, 6, 1, 6, 4, 3}));
    EXPECT_EQ(generator.point(), 0);
    // The bomb roll's ten faces and the column's four.
    EXPECT_EQ(points(generator.diceCount(2, 10)), (std::vector<int64_t>{1, 6}));
    EXPECT_EQ(points(generator.diceCount(2, 4)), (std::vector<int64_t>{3, 4}));
}

TEST_F(JGPDiceTest, CountsAndFaceCountsOutsideTheContractGiveNoDice) {
    auto source = std::make_shared<kit::ScriptedRandomSource>(std::vector<uint32_t>{7});
    kit::setRandomSourceForTesting(source);
    JGPDice generator;
    EXPECT_TRUE(generator.diceCount(0, 6).empty());
    EXPECT_TRUE(generator.diceCount(-3, 6).empty());
    EXPECT_TRUE(generator.diceCount(3, 0).empty());  // no division by zero
    EXPECT_TRUE(generator.diceCount(3, -6).empty());
    EXPECT_EQ(source->draws32(), 0u);
    EXPECT_EQ(points(generator.diceCount(3, 1)), (std::vector<int64_t>{1, 1, 1}));
}

TEST_F(JGPDiceTest, SystemDrawsCoverEveryFaceAndStayInRange) {
    JGPDice generator;
    std::set<int64_t> seen;
    bool someThrowDiffers = false;
    for (int i = 0; i < 200; ++i) {
        auto dice = generator.diceCount(5, 6);
        ASSERT_EQ(dice.size(), 5u);
        for (const auto& d : dice) {
            ASSERT_GE(d->point(), 1);
            ASSERT_LE(d->point(), 6);
            seen.insert(d->point());
            if (d->point() != dice[0]->point()) someThrowDiffers = true;
        }
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_TRUE(someThrowDiffers);
}

TEST_F(JGPDiceTest, TextFormIsThePoint) {
    EXPECT_EQ(JGPDice(6).description(), "6");
    EXPECT_EQ("touzi_big_" + JGPDice(6).description(), "touzi_big_6");
    EXPECT_EQ(JGPDice().description(), "0");
}

TEST_F(JGPDiceTest, ArchiveKeepsThePoint) {
    const kit::Value archived = JGPDice(4).encodeWithCoder();
    EXPECT_EQ(archived["$class"], kit::Value("JGPDice"));
    EXPECT_EQ(archived["kJGPDiceKeyPoint"], kit::Value(4));
    auto back = JGPDice::initWithCoder(archived);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->point(), 4);

    auto noPoint = JGPDice::initWithCoder(kit::Value::Dictionary{{"$class", "JGPDice"}});
    ASSERT_TRUE(noPoint);
    EXPECT_EQ(noPoint->point(), 0);

    EXPECT_FALSE(JGPDice::initWithCoder(kit::Value("4")));
    EXPECT_FALSE(JGPDice::initWithCoder(
        kit::Value::Dictionary{{"$class", "Other"}, {"kJGPDiceKeyPoint", 4}}));
}

}  // namespace
