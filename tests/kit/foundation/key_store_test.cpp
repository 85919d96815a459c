#include "kit/foundation/key_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kit/foundation/app_home.h"
#include "kit/foundation/log.h"
#include "support/app_home.h"

namespace {

class KeyStoreTest : public pgtest::AppHomeTest {
  protected:
    std::string storePath() const { return pathInHome("Private/keystore.plist"); }
};

TEST_F(KeyStoreTest, ValuesSurviveARestartInAClosedFile) {
    std::vector<std::string> logged;
    kit::setLogSinkForTesting([&](const std::string& l) { logged.push_back(l); });
    auto ks = kit::KeyStore::shared();
    std::string secret = std::string("k3y\0bytes", 9) + "密钥";
    ASSERT_TRUE(ks->set("skey", secret));
    ASSERT_TRUE(ks->set("other", "x"));
    ASSERT_TRUE(ks->remove("other"));
    EXPECT_TRUE(ks->remove("never-set"));
    kit::setLogSinkForTesting(nullptr);
    EXPECT_TRUE(logged.empty());

    struct stat st {};
    ASSERT_EQ(::stat(storePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(pathInHome("Private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    restart();
    auto again = kit::KeyStore::shared();
    ASSERT_NE(again, ks);
    EXPECT_EQ(again->get("skey"), secret);
    EXPECT_FALSE(again->get("other"));
}

TEST_F(KeyStoreTest, DamagedFileReadsAsEmptyAndCanBeWrittenAgain) {
    ASSERT_TRUE(kit::writeFileAtomically(storePath(),
                                         std::string("\x00\x01"
                                                     "damaged",
                                                     9),
                                         0600));
    auto ks = kit::KeyStore::shared();
    EXPECT_FALSE(ks->get("skey"));
    ASSERT_TRUE(ks->set("skey", "new"));
    restart();
    EXPECT_EQ(kit::KeyStore::shared()->get("skey"), "new");
}

TEST_F(KeyStoreTest, AFailedWriteStoresNothing) {
    auto ks = kit::KeyStore::open(pathInHome("blocker/keystore.plist"));
    ASSERT_TRUE(kit::writeFileAtomically(pathInHome("blocker"), "a file, not a folder"));
    EXPECT_FALSE(ks->set("skey", "value"));
    EXPECT_FALSE(ks->get("skey"));
}

}  // namespace
