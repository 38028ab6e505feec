// Entry point of the unit tests (logic that needs no window).
#include <gtest/gtest.h>

#include "support/test_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  quelm_test::prepare_environment();
  int result = RUN_ALL_TESTS();
  quelm_test::remove_temp_root();
  return result;
}
