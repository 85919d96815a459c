#include "kit/foundation/random.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <set>

namespace {

class RandomTest : public ::testing::Test {
  protected:
    void TearDown() override { kit::setRandomSourceForTesting(nullptr); }
};

TEST_F(RandomTest, UnseededSequenceMatchesTheCLibrarysFirstValues) {
    // The C library's generator with its default seed.
    ::srandom(1);
    kit::setRandomSourceForTesting(nullptr);  // a fresh system source starts from the beginning
    for (int i = 0; i < 1000; ++i) {
        long expected = ::random();
        ASSERT_EQ(kit::random(), expected) << "value " << i;
    }
    // The very first value of every launch is the same.
    kit::setRandomSourceForTesting(nullptr);
    ::srandom(1);
    EXPECT_EQ(kit::random(), ::random());
}

TEST_F(RandomTest, ScriptedSourceHandsOutItsValuesInOrderAndRepeats) {
    auto src = std::make_shared<kit::ScriptedRandomSource>(std::vector<uint32_t>{5, 0xFFFFFFFF, 13},
                                                           std::vector<long>{2, 9});
    kit::setRandomSourceForTesting(src);
    EXPECT_EQ(kit::arc4random(), 5u);
    EXPECT_EQ(kit::arc4random(), 0xFFFFFFFFu);
    EXPECT_EQ(kit::arc4randomUniform(6), 1u);  // 13 mod 6
    EXPECT_EQ(kit::arc4random(), 5u);          // starts over
    EXPECT_EQ(kit::random(), 2);
    EXPECT_EQ(kit::random(), 9);
    EXPECT_EQ(kit::random(), 2);
    EXPECT_EQ(src->draws32(), 4u);
    EXPECT_EQ(kit::arc4randomUniform(0), 0u);
}

TEST_F(RandomTest, SeededSourceRepeatsItsSequenceForTheSameSeedOnly) {
    auto draw = [](uint64_t seed) {
        kit::setRandomSourceForTesting(std::make_shared<kit::SeededRandomSource>(seed));
        std::vector<long> values;
        std::set<uint32_t> faces;
        for (int i = 0; i < 200; ++i) {
            uint32_t face = kit::arc4randomUniform(6);
            faces.insert(face);
            values.push_back(face);
            long r = kit::random();
            EXPECT_GE(r, 0);
            EXPECT_LT(r, 1L << 31);
            values.push_back(r);
        }
        EXPECT_EQ(faces.size(), 6u);
        return values;
    };
    EXPECT_EQ(draw(42), draw(42));
    EXPECT_NE(draw(42), draw(43));
}

// A source whose raw values are given, to check the unbiased draw on top of them.
class RawSource : public kit::RandomSource {
  public:
    std::vector<uint32_t> values;
    size_t pos = 0;
    uint32_t next32() override { return values.at(pos++); }
    long nextRandom() override { return 0; }
};

TEST_F(RandomTest, UniformDrawRejectsTheBiasedLowValues) {
    auto src = std::make_shared<RawSource>();
    // For a bound of 6, 2^32 mod 6 = 4: raw values 0..3 would favour 0..3 and are drawn again.
    src->values = {0, 3, 4, 11};
    kit::setRandomSourceForTesting(src);
    EXPECT_EQ(kit::arc4randomUniform(6), 4u);  // 4 mod 6
    EXPECT_EQ(src->pos, 3u);
    EXPECT_EQ(kit::arc4randomUniform(6), 5u);  // 11 mod 6
    EXPECT_EQ(kit::arc4randomUniform(1), 0u);
}

TEST_F(RandomTest, SystemSourceStaysInRangeAndVaries) {
    std::set<uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        uint32_t face = kit::arc4randomUniform(6);
        ASSERT_LT(face, 6u);
        seen.insert(face);
        EXPECT_LT(kit::random(), 1L << 31);
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_NE(kit::arc4random() ^ kit::arc4random() ^ kit::arc4random(), 0u);
}

}  // namespace
