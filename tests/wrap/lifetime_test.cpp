// The live-object record, tested through the binding's internals (the shared
// library hides it).
#include "lifetime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

namespace {

// Random adds, removals and lookups run against the live-object record and a std::set side by
// side, and every probe must agree. The fixed seed makes a failure repeatable by its step. With
// 3000 possible numbers over 20000 steps, repeated adds and removals of absent addresses also
// occur. The addresses are made up and serve only as keys.
TEST(LiveObjects, AgreesWithASetThroughGrowthAndErasure) {
  std::mt19937 random(11);
  std::set<uintptr_t> model;
  auto address = [](uintptr_t n) { return reinterpret_cast<const void *>(0x10000 + 16 * n); };
  for (int step = 0; step < 20000; ++step) {
    uintptr_t n = random() % 3000;
    if (random() % 3 != 0) {
      HandleLiveAdd(address(n));
      model.insert(n);
    } else {
      HandleLiveRemove(address(n));
      model.erase(n);
    }
    uintptr_t probe = random() % 3000;
    ASSERT_EQ(HandleLiveHas(address(probe)), model.count(probe) == 1) << step;
  }
  for (uintptr_t n = 0; n < 3000; ++n) ASSERT_EQ(HandleLiveHas(address(n)), model.count(n) == 1);
  for (uintptr_t n : model) HandleLiveRemove(address(n));
  for (uintptr_t n = 0; n < 3000; ++n) ASSERT_FALSE(HandleLiveHas(address(n)));
}

TEST(LiveObjects, NullIsNeverLive) {
  HandleLiveAdd(nullptr);
  EXPECT_FALSE(HandleLiveHas(nullptr));
  int object;
  HandleLiveRemove(&object);  // not recorded: nothing happens
  EXPECT_FALSE(HandleLiveHas(&object));
  HandleLiveAdd(&object);
  // A second add of one address is not counted: the single removal below ends it.
  HandleLiveAdd(&object);
  EXPECT_TRUE(HandleLiveHas(&object));
  HandleLiveRemove(&object);
  EXPECT_FALSE(HandleLiveHas(&object));
}

}  // namespace
