// Opening a database: probing, the index header, the window and the block reader.
#include <gtest/gtest.h>

#include "fixture.h"

TEST(Open, MissingPairIsInvalid) {
  JOV db("nosuchdbc");
  EXPECT_EQ(db.getJOVvalid(), 0);
}
