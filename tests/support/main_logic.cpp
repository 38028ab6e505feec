// Entry point of the logic tests (linked with the toolkit-free library alone): a private HOME.
#include <gtest/gtest.h>

#include "support/test_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  quelm_test::prepare_home();
  int result = RUN_ALL_TESTS();
  quelm_test::remove_temp_root();
  return result;
}
