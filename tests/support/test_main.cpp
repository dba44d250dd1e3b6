#include <gtest/gtest.h>

#include "platform/log.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Tests assert on captured log lines; keep the console quiet unless asked.
  vn::log::SetConsoleLevel(getenv("VELONAUT_TEST_LOG") ? vn::log::Level::Debug : vn::log::Level::Off);
  return RUN_ALL_TESTS();
}
