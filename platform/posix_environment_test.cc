/*
 * Sets variables in the test's own process and reads them back through the class.
 */
#include "platform/posix_environment.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace tarnway {
namespace {

TEST(PosixEnvironmentTest, GetTellsAnEmptyVariableFromAMissingOne) {
  setenv("TARNWAY_TEST_VALUE", " a b ", 1);
  setenv("TARNWAY_TEST_EMPTY", "", 1);
  // Clears any value inherited from the caller, which would make the nullopt check fail.
  unsetenv("TARNWAY_TEST_MISSING");
  PosixEnvironment environment;
  EXPECT_EQ(environment.Get("TARNWAY_TEST_VALUE"), " a b ");
  EXPECT_EQ(environment.Get("TARNWAY_TEST_EMPTY"), "");
  EXPECT_EQ(environment.Get("TARNWAY_TEST_MISSING"), std::nullopt);
  unsetenv("TARNWAY_TEST_VALUE");
  unsetenv("TARNWAY_TEST_EMPTY");
}

}  // namespace
}  // namespace tarnway
