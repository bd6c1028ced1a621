#pragma once

/// Counts every allocation made through global operator new (any form) in the test binary,
/// so a test can prove a per-frame path allocates nothing:
///   const long long before = AllocationCounter::Count();
///   RunTheFrame();
///   EXPECT_EQ(AllocationCounter::Count(), before);
struct AllocationCounter {
  /// Allocations made so far in the process.
  static long long Count();
};
