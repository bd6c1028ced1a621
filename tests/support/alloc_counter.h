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

/// Counts the allocations Bullet makes through its own allocation hook (not operator new) while
/// it lives: it installs the hook when made and puts Bullet's default back when it ends.
///   BulletAllocationCounter bullet;
///   const long long before = bullet.Count();
///   StepTheWorld();
///   EXPECT_EQ(bullet.Count(), before);
class BulletAllocationCounter {
 public:
  BulletAllocationCounter();
  ~BulletAllocationCounter();
  BulletAllocationCounter(const BulletAllocationCounter&) = delete;
  BulletAllocationCounter& operator=(const BulletAllocationCounter&) = delete;

  /// Bullet's allocations made so far in the process while a counter was alive.
  long long Count() const;
};
