#pragma once

#include <filesystem>
#include <optional>

namespace platform {

/// The folder for what the game keeps on this machine: `$XDG_DATA_HOME/dronesim`, else
/// `$HOME/.local/share/dronesim`; nothing when neither variable gives an absolute path.
/// The folder is not created here.
std::optional<std::filesystem::path> DataFolder();

}  // namespace platform
