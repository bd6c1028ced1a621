/*
 * Checks that a propeller component takes its position from its scene object's exact name, and
 * that other names give forward-right plus a warning.
 */
#include "flight/prop_collision.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/log.h"
#include "platform/scene/scene.h"

namespace {

using platform::LogCapture;
using platform::LogLevel;

PropPosition PositionOf(platform::Scene& scene, const std::string& name) {
  return scene.Create(name).Add<PropCollision>().Position();
}

TEST(PropCollision, TheObjectsNameTellsWhichPropellerItIs) {
  struct Case {
    const char* name;
    PropPosition position;
  };
  const Case cases[] = {
      {"PropellerFR", PropPosition::ForwardRight},
      {"PropellerFL", PropPosition::ForwardLeft},
      {"PropellerBR", PropPosition::BackRight},
      {"PropellerBL", PropPosition::BackLeft},
  };
  platform::Scene scene(std::make_unique<platform::FixedFrameClock>());
  LogCapture log;
  for (const Case& c : cases) EXPECT_EQ(PositionOf(scene, c.name), c.position) << c.name;
  // Forward-right is also the fallback, so only the silent log shows that "PropellerFR" was really
  // recognised.
  EXPECT_TRUE(log.Lines().empty());
}

TEST(PropCollision, AnUnknownNameWarnsAndCountsAsForwardRight) {
  platform::Scene scene(std::make_unique<platform::FixedFrameClock>());
  // Near misses: "propellerFL" ends in a valid FL yet falls back, because case counts, and so does
  // a trailing space.
  for (const char* name : {"PropellerXX", "propellerFL", "PropellerFL ", ""}) {
    SCOPED_TRACE(name);
    // A new capture per name keeps an earlier warning from satisfying this check.
    LogCapture log;
    EXPECT_EQ(PositionOf(scene, name), PropPosition::ForwardRight);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "PropPosition not set!"));
  }
}

}  // namespace
