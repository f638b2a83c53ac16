#include "support/fixture.h"

TEST(Build, StateRecordHasItsThreeParts) {
  NPdata d{};
  EXPECT_EQ(static_cast<void*>(&d), static_cast<void*>(&d.map));
  EXPECT_LT(static_cast<void*>(&d.map), static_cast<void*>(&d.io));
  EXPECT_LT(static_cast<void*>(&d.io), static_cast<void*>(&d.ctrl));
}
