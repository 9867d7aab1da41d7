#pragma once
// The show, started once per test program: the window and every asset, answering No to both
// questions, on the test's own millisecond timer. The surfaces' vertex listing is sent to
// /dev/null. Register it with testing::AddGlobalTestEnvironment.
#include <gtest/gtest.h>

#include <cstdint>

class ShowEnvironment : public testing::Environment {
  public:
    using Timer = std::uint32_t (*)();
    explicit ShowEnvironment(Timer timer) : timer(timer) {}
    void SetUp() override;
    void TearDown() override;
    static bool started; // the show is up (false without a display)

  private:
    Timer timer;
};
