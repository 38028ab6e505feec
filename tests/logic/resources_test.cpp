// Every embedded resource equals the file it was made from.
#include <gtest/gtest.h>

#include <cstring>

#include "resources/resources.h"
#include "support/test_env.h"

TEST(Resources, EachArrayEqualsItsFile) {
  ASSERT_GE(quelm_resource_count, 0);
  int n = 0;
  // The table ends at the first entry whose name is null; n counts the entries before it so the
  // total can be checked against the count.
  for (const Resource* r = quelm_resources; r->name; r++, n++) {
    std::string disk =
        quelm_test::read_file(std::string(QUELM_SOURCE_DIR) + "/resources/" + r->name);
    ASSERT_EQ(disk.size(), r->size) << r->name;
    EXPECT_EQ(0, memcmp(disk.data(), r->data, r->size)) << r->name;
    // Reads one byte past size, so each array must hold a NUL after its contents.
    EXPECT_EQ(0, r->data[r->size]) << r->name << " is not NUL-terminated";
    // Compares pointers: the lookup must return the table entry itself, not a copy.
    EXPECT_EQ(r, find_resource(r->name));
  }
  EXPECT_EQ(n, quelm_resource_count);
  EXPECT_EQ(nullptr, find_resource("no/such/resource"));
}
