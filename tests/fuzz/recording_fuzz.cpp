// Recordings as any bytes at all: a replay file and a ghost file either decode into something the
// game can fly, or are refused with a reason; nothing crashes, hangs or takes unbounded memory.
// The bytes are tried as a whole file, and as a payload in a sound envelope, so that the decoders
// behind the checksum are reached too.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "replay/ghost_store.h"
#include "replay/replay_file.h"
#include "replay/versioned_file.h"

namespace {

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "recording decoder: %s\n", what.c_str());
  std::abort();
}

void CheckReplay(const ReplayFile& replay) {
  for (const RaceRecording& race : replay.races) {
    std::size_t steps = 0;
    for (const RaceRecording::Frame& frame : race.frames) {
      if (frame.firstStep != steps) Broken("a frame's steps do not follow the frame before's");
      if (!std::isfinite(frame.seconds) || frame.seconds < 0 || !std::isfinite(frame.timeScale) || frame.timeScale < 0) {
        Broken("a frame of no real time or scale was taken");
      }
      steps += frame.stepCount;
    }
    if (steps != race.steps.size()) Broken("the frames do not hold every step");
  }
  // What was taken writes back to bytes that read as the same races.
  std::string error;
  const std::vector<std::uint8_t> again = replay.Encode();
  const std::optional<ReplayFile> back = ReplayFile::Decode(again, error);
  if (!back) Broken("a replay read back is refused: " + error);
  if (back->Encode() != again) Broken("a replay reads back otherwise");
}

void CheckGhost(const GhostStore::Ghost& ghost) {
  double last = 0;
  for (const FlightPath::Sample& s : ghost.path.Samples()) {
    if (!std::isfinite(s.time) || s.time < last) Broken("a ghost's time goes back");
    last = s.time;
    const float length = glm::length(s.pose.rotation);
    if (!(std::abs(length - 1) < 1e-3f)) Broken("a ghost's rotation is not one");
  }
  if (!ghost.path.Empty()) ghost.path.At(ghost.path.Duration() / 2);
}

void Try(std::span<const std::uint8_t> bytes) {
  std::string error;
  if (const std::optional<ReplayFile> replay = ReplayFile::Decode(bytes, error)) {
    CheckReplay(*replay);
  } else if (error.empty()) {
    Broken("a replay refused without a reason");
  }
  error.clear();
  if (const std::optional<GhostStore::Ghost> ghost = GhostStore::Decode(bytes, "Meadow_Circuit race 1", error)) {
    CheckGhost(*ghost);
  } else if (error.empty()) {
    Broken("a ghost refused without a reason");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  Try(bytes);
  const std::vector<std::uint8_t> payload(data, data + size);
  Try(VersionedFile::Pack("DSRP", ReplayFile::kVersion, payload));
  Try(VersionedFile::Pack("DSGH", GhostStore::kVersion, payload));
  return 0;
}
