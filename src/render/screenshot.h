#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace render {

/// Reads width x height pixels of the current read framebuffer as RGBA bytes, top row first.
/// Read before the buffers are swapped: the back buffer holds the frame just drawn.
std::vector<std::uint8_t> ReadPixels(int width, int height);

/// Writes the current framebuffer to a PNG file. False (with the reason logged) when the size
/// is empty or the file cannot be written.
bool SaveScreenshot(const std::filesystem::path& file, int width, int height);

}  // namespace render
