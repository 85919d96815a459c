// Saves that fail are said on the console, kept, read back and tried again until they reach the
// disk; nothing is dropped.
#include "kit/foundation/file_saver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/app_home.h"
#include "support/app_home.h"
#include "support/captured_log.h"

namespace {

class FileSaverTest : public pgtest::AppHomeTest {
  protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        folder_ = pathInHome("Documents");
    }

    // A file where the folder should be: nothing can be written in it until unblock().
    void block() {
        std::filesystem::remove_all(folder_);
        ASSERT_TRUE(kit::writeFileAtomically(folder_, "in the way"));
    }
    void unblock() { ASSERT_TRUE(kit::removeFile(folder_)); }

    std::string in(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
    pgtest::CapturedLog log_;
};

TEST_F(FileSaverTest, AFailedSaveIsSaidReadBackAndWrittenAtTheNextSave) {
    kit::FileSaver saver;
    block();
    EXPECT_FALSE(saver.save(in("sound"), "0"));
    std::vector<std::string> lines = log_.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(in("sound") + ": Not a directory"), std::string::npos) << lines[0];
    EXPECT_EQ(saver.unsaved(in("sound")), "0");

    // Still failing: the new file says so, the kept one is not said again.
    EXPECT_FALSE(saver.save(in("dice"), "3"));
    lines = log_.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(in("dice")), std::string::npos) << lines[1];

    unblock();
    EXPECT_TRUE(saver.save(pathInHome("other/file"), "x"));
    EXPECT_EQ(kit::readFile(in("sound")), "0");
    EXPECT_EQ(kit::readFile(in("dice")), "3");
    EXPECT_FALSE(saver.unsaved(in("sound")));
    EXPECT_FALSE(saver.unsaved(in("dice")));
    lines = log_.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Saved " + in("sound") + " after all");
    EXPECT_EQ(lines[3], "Saved " + in("dice") + " after all");
}

TEST_F(FileSaverTest, TheNewestContentWinsAndTheLastChanceIsWhenTheSaverGoesAway) {
    auto saver = std::make_unique<kit::FileSaver>();
    block();
    EXPECT_FALSE(saver->save(in("speed"), "slow"));
    EXPECT_FALSE(saver->save(in("speed"), "fast"));
    EXPECT_EQ(saver->unsaved(in("speed")), "fast");
    unblock();
    saver.reset();
    EXPECT_EQ(kit::readFile(in("speed")), "fast");
}

}  // namespace
