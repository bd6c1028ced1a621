#include "support/alloc_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>

namespace {

// Stores each pointer where the optimiser must assume it is read, so that no allocation made
// below can be elided.
void* volatile sink = nullptr;

struct alignas(64) Wide {
  char bytes[64];
};

struct Form {
  const char* name;
  std::function<void()> allocateAndFree;
};

// The counter is only worth something if it sees every form of new; a form it missed would
// let a per-frame allocation slip through the zero-allocation tests.
TEST(AllocationCounter, CountsEveryFormOfNew) {
  const Form forms[] = {
      {"plain", [] { sink = new int(1); delete static_cast<int*>(sink); }},
      {"array", [] { sink = new int[4]; delete[] static_cast<int*>(sink); }},
      {"nothrow", [] { sink = new (std::nothrow) int(1); delete static_cast<int*>(sink); }},
      {"nothrow array",
       [] { sink = new (std::nothrow) int[4]; delete[] static_cast<int*>(sink); }},
      {"aligned", [] { sink = new Wide; delete static_cast<Wide*>(sink); }},
      {"aligned array", [] { sink = new Wide[3]; delete[] static_cast<Wide*>(sink); }},
      {"aligned nothrow",
       [] { sink = new (std::nothrow) Wide; delete static_cast<Wide*>(sink); }},
      {"aligned nothrow array",
       [] { sink = new (std::nothrow) Wide[3]; delete[] static_cast<Wide*>(sink); }},
  };
  for (const Form& form : forms) {
    const long long before = AllocationCounter::Count();
    form.allocateAndFree();
    EXPECT_EQ(AllocationCounter::Count(), before + 1) << form.name;
  }
}

TEST(AllocationCounter, CountsLibraryAllocationsAndKeepsAlignment) {
  long long before = AllocationCounter::Count();
  {
    std::string text(100, 'x');  // past the small-string buffer: the library calls new
    sink = text.data();
  }
  EXPECT_EQ(AllocationCounter::Count(), before + 1);

  before = AllocationCounter::Count();
  sink = new Wide[5];
  const auto address = reinterpret_cast<std::uintptr_t>(sink);
  delete[] static_cast<Wide*>(sink);
  const long long after = AllocationCounter::Count();
  EXPECT_EQ(address % alignof(Wide), 0u);
  EXPECT_EQ(after, before + 1);
}

}  // namespace
