// Loads the library named on the command line and has its thread-local block allocated 16 bytes
// into a page, where an old glibc kept a header in front of such a block; then ends normally, so
// that a sanitized build's leak checker runs at exit with that block in place. Prints where the
// block landed. Status 0 when the program and the check at exit went well.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kHeaderEnd = 16;
constexpr int kMostProbes = 20000;

// Fixed storage: a growing container would allocate in the same size class as the probes.
void* probes[kMostProbes];

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dynamic_tls_probe LIBRARY\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  auto block = reinterpret_cast<char* (*)()>(dlsym(library, "DronesimProbeBlock"));
  if (block == nullptr) {
    std::fprintf(stderr, "%s has no DronesimProbeBlock\n", argv[1]);
    return 2;
  }
  // The block (24 bytes) comes from the allocator's size class of these probes, and the
  // allocator hands out one class's chunks a fixed step apart: probe until the next chunk's
  // memory would start 16 bytes into a page.
  int count = 0;
  std::uintptr_t step = 0;
  for (; count < kMostProbes; ++count) {
    probes[count] = std::malloc(24);
    const auto at = reinterpret_cast<std::uintptr_t>(probes[count]);
    if (count > 0) step = at - reinterpret_cast<std::uintptr_t>(probes[count - 1]);
    if (step != 0 && (at + step) % kPage == kHeaderEnd) {
      ++count;
      break;
    }
  }
  const auto where = reinterpret_cast<std::uintptr_t>(block());
  for (int i = 0; i < count; ++i) std::free(probes[i]);
  std::printf("thread-local block at page offset %ju\n", static_cast<std::uintmax_t>(where % kPage));
  std::fflush(stdout);
  return 0;
}
