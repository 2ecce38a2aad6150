// The searches' entry points.
#include <gtest/gtest.h>

#include "fixture.h"

// Searches on a database that did not open return 0 and leave found at 0.
TEST(SearchesInvalid, NoSearchRuns) {
  JOV db("srch_nosuchn");
  ASSERT_EQ(db.getJOVvalid(), 0);
  EXPECT_EQ(db.FindName("BAKER"), 0);
  EXPECT_EQ(db.FindState("CA"), 0);
  EXPECT_EQ(db.FindZip("12345"), 0);
  EXPECT_EQ(db.found, 0);
}
