// The program runner of the test support: it must never hang on a program that keeps running.
#include "support/fixture.h"

namespace {

TEST(TestRunner, StopsReadingAtTheAwaitedTextAndEndsTheProgram) {
  NPrunResult r = npTestRun("/bin/sh", {"-c", "echo 'Init GitHub'; echo; exec sleep 100"},
                            "Init GitHub\n\n", 20.0);
  EXPECT_EQ(r.out, "Init GitHub\n\n");
  EXPECT_TRUE(r.killed);
}

TEST(TestRunner, GivesTheExitStatusOfAProgramThatEnds) {
  NPrunResult r = npTestRun("/bin/sh", {"-c", "printf 'a\\nb'; exit 3"});
  EXPECT_EQ(r.out, "a\nb");
  EXPECT_FALSE(r.killed);
  EXPECT_EQ(r.status, 3);
}

TEST(TestRunner, EndsAProgramThatOutlivesTheTimeout) {
  NPrunResult r = npTestRun("/bin/sh", {"-c", "exec sleep 100"}, "", 0.5);
  EXPECT_TRUE(r.killed);
  EXPECT_EQ(r.status, -1);
}

}  // namespace
