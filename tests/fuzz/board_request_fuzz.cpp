// Run bodies as any bytes at all, as the leaderboard server reads them before it flies anything:
// the body either decodes into a run whose fields keep their promises, or is refused with a
// reason; its replay then decodes or is refused. Nothing crashes, hangs or takes unbounded memory.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/board/board_wire.h"
#include "replay/replay_file.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "run body decoder: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<board::RunUpload> run = board::DecodeRunUpload(body, error);
  if (!run) {
    if (error.empty()) Broken("a refused body without a reason");
    return 0;
  }
  if (run->hundredths <= 0 || run->hundredths >= 600000) Broken("a race time out of its bounds");
  // What the server checks next, on what the decoder let through.
  board::PilotNameProblem(run->pilot);
  board::SecretProblem(run->secret);
  if (board::Base64Decode(board::Base64Encode(run->replay)) != run->replay) Broken("base64 does not round-trip");
  // The body written again decodes to the same run.
  std::string again;
  const std::optional<board::RunUpload> twice = board::DecodeRunUpload(board::EncodeRunUpload(*run), again);
  if (!twice || twice->pilot != run->pilot || twice->replay != run->replay || twice->hundredths != run->hundredths) {
    Broken("a decoded run does not survive being written again");
  }
  std::string why;
  const std::optional<ReplayFile> replay = ReplayFile::Decode(run->replay, why);
  if (!replay && why.empty()) Broken("a refused replay without a reason");
  return 0;
}
