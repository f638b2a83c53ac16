#include <memory>

#include "support/fixture.h"

TEST(Build, StateRecordHasItsThreeParts) {
  // The record is tens of megabytes (the channel property lists are inside it): never on the stack.
  std::unique_ptr<NPdata> p(new NPdata{});
  NPdata& d = *p;
  EXPECT_EQ(static_cast<void*>(&d), static_cast<void*>(&d.map));
  EXPECT_LT(static_cast<void*>(&d.map), static_cast<void*>(&d.io));
  EXPECT_LT(static_cast<void*>(&d.io), static_cast<void*>(&d.ctrl));
}
