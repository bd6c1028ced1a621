#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "world/medal.h"

namespace content {

/// A place as a place file describes it, checked and ready to be built into a place template.
/// Positions are relative to the place's origin; rotations are Euler angles in degrees.
struct PlaceData {
  /// One kind of a thing a place file chooses by a word: the word in the file and the name of
  /// the kind's objects in the scene (followed by their number).
  template <typename Kind>
  struct KindWord {
    Kind kind;
    std::string_view word;
    std::string_view objectName;
  };

  /// The line of `kinds` for `kind`. A kind without a line cannot be read from a file, so only
  /// a place made in code could miss; it then gets the first line.
  template <typename Kind, std::size_t N>
  static constexpr const KindWord<Kind>& Find(const KindWord<Kind> (&kinds)[N], Kind kind) {
    for (const KindWord<Kind>& line : kinds) {
      if (line.kind == kind) return line;
    }
    return kinds[0];
  }

  struct Pose {
    platform::Vec3 position{0, 0, 0};
    platform::Vec3 rotation{0, 0, 0};
  };

  /// A visible primitive of the scenery, optionally an obstacle.
  struct Primitive {
    enum class Kind { Box, Cylinder, Sphere, Ground };
    /// Every kind, once: the reader offers exactly these words for "shape". A new kind is its
    /// value, its line here and its cases in the builder's switches (which the compiler asks for).
    static constexpr KindWord<Kind> kKinds[] = {
        {Kind::Box, "box", "Box"},
        {Kind::Cylinder, "cylinder", "Cylinder"},
        {Kind::Sphere, "sphere", "Sphere"},
        {Kind::Ground, "ground", "Ground"},
    };
    std::string name;
    Kind kind = Kind::Box;
    Pose pose;
    /// Box: width, height, depth. Cylinder: diameter, height, unused. Sphere (an ellipsoid): the
    /// diameters along x, y and z, three equal ones when solid. Ground: width, unused, depth.
    platform::Vec3 size{1, 1, 1};
    platform::Color color;
    /// Has a static collider of the same shape (a capsule for a cylinder).
    bool solid = true;
    /// Fades out towards its outline, as haze does (clouds).
    bool soft = false;
  };

  struct Gate {
    /// The kinds of gate a course is built of; a file without "kind" means an upright gate.
    enum class Kind { Upright, Arch, Dive, Ladder, Flag, Pylon, StartFinish };
    /// Every kind, once: the reader offers exactly these words for "kind".
    static constexpr KindWord<Kind> kKinds[] = {
        {Kind::Upright, "upright", "Gate"},   {Kind::Arch, "arch", "Arch"},
        {Kind::Dive, "dive", "Dive gate"},    {Kind::Ladder, "ladder", "Ladder"},
        {Kind::Flag, "flag", "Flag"},         {Kind::Pylon, "pylon", "Pylon"},
        {Kind::StartFinish, "startfinish", "Start gate"},
    };
    /// The side a flag or a pylon is passed on, as the pilot flying the course sees it.
    enum class Side { Left, Right };
    static constexpr KindWord<Side> kSides[] = {{Side::Left, "left", "Left"}, {Side::Right, "right", "Right"}};

    Kind kind = Kind::Upright;
    /// The centre of the opening (of a ladder: of the whole ladder; of a flag or a pylon: the foot
    /// of its pole); the gate's forward (local z) is the way through it, along the course. A dive
    /// gate lies flat and is passed downwards: only its heading (y) is given.
    Pose pose;
    float width = 3;
    float height = 2;
    /// Width of the frame's bars, which is also the frame's depth.
    float thickness = 0.2f;
    platform::Color color{1, 0.45f, 0.05f, 1};
    /// Two posts under the side bars reach down to the ground plane (y = 0).
    bool posts = true;
    /// A ladder's openings stacked one above the other, and the one that counts, from 1 at the
    /// bottom.
    int openings = 1;
    int opening = 1;
    /// A flag or a pylon: the side to pass it on, and how far out beside its pole a pass counts.
    Side side = Side::Left;
    float reach = 6;
  };

  struct Track {
    enum class Kind { Circuit, Free, Placeholder };
    /// Every kind, once: the reader offers exactly these words for "kind". A new kind is its value,
    /// its line here and its case in the builder's switch (which the compiler asks for).
    static constexpr KindWord<Kind> kKinds[] = {
        {Kind::Circuit, "circuit", "Circuit"},
        {Kind::Free, "free", "FreeFly"},
        {Kind::Placeholder, "placeholder", "InWork"},
    };
    Kind kind = Kind::Circuit;
    std::string number;
    /// A track hidden in the place is not offered.
    bool shown = true;
    /// Where the drone starts; a placeholder may have none.
    std::optional<Pose> start;
    /// In the order they must be passed; only a circuit has gates, and at least one.
    std::vector<Gate> gates;
    /// Shown only while the track is.
    std::vector<Primitive> scenery;
    /// A circuit's medal times in seconds (gold < silver < bronze); none awards no medals.
    std::optional<MedalTimes> medals;
    /// A pilot's own track: its name (empty for a shipped one).
    std::string ownName;
    /// A pilot's track file that could not be read: the file's name and the fault; such a track
    /// is listed as broken and cannot be started.
    std::string brokenFile;
    std::string brokenFault;
  };

  std::string name;
  /// Places are offered in ascending order.
  int order = 0;
  /// Where the place's content lies in the area. Every place is made at the area's pose, so
  /// places share one space and each needs a spot of its own.
  platform::Vec3 origin{0, 0, 0};
  Pose menuCamera;
  /// The scene holds one shown menu camera marker: only one place has it shown.
  bool menuCameraShown = true;
  std::vector<Primitive> scenery;
  std::vector<Track> tracks;
};

}  // namespace content
