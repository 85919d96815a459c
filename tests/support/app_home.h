// Test fixture: a fresh temporary app home per test (on top of the virtual clock), with every
// shared instance (kit::resetSharedInstances: user defaults, key store, device facts, settings
// stores, service stand-ins...) starting over from that home's files. Build-setting overrides and a
// test random source are dropped when the test ends.
#pragma once

#include <string>

#include "kit/foundation/shared_instance.h"
#include "support/virtual_time.h"

namespace pgtest {

class AppHomeTest : public VirtualTimeTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The temporary home's root folder.
    const std::string& home() const { return home_; }
    // "Restarts" the app as far as storage goes: resets every shared instance (the user defaults
    // are written back first), so that the next use reads the files again.
    void restart();
    // A path under the home.
    std::string pathInHome(const std::string& relative) const { return home_ + "/" + relative; }

  private:
    std::string home_;
};

}  // namespace pgtest
