#include "platform/io/data_folder.h"

#include <cstdlib>

namespace platform {

std::optional<std::filesystem::path> DataFolder() {
  // A relative value would make the store follow the working directory, so it counts as unset.
  auto absolute = [](const char* name) -> std::optional<std::filesystem::path> {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || !std::filesystem::path(value).is_absolute()) return {};
    return std::filesystem::path(value);
  };
  if (auto data = absolute("XDG_DATA_HOME")) return *data / "dronesim";
  if (auto home = absolute("HOME")) return *home / ".local" / "share" / "dronesim";
  return {};
}

}  // namespace platform
