#include "render/screenshot.h"

#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <string>

#include "platform/core/log.h"
#include "platform/io/saved_file.h"

namespace render {

std::vector<std::uint8_t> ReadPixels(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  // Widened before multiplying, so the byte count is not worked out in int.
  const auto rowBytes = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(height));
  // This is context state and stays at 1 after the call.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL's first row is the bottom one; images start at the top.
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    // Rows swap in place from the outside in: with height 5, 0 with 4 and 1 with 3, while row 2
    // stays.
    std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(top * rowBytes),
                     pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * rowBytes),
                     pixels.begin() + static_cast<std::ptrdiff_t>(bottom * rowBytes));
  }
  return pixels;
}

bool SaveScreenshot(const std::filesystem::path& file, int width, int height) {
  if (width <= 0 || height <= 0) {
    platform::Log::Error("cannot save a screenshot of {}x{} pixels", width, height);
    return false;
  }
  std::vector<std::uint8_t> pixels = ReadPixels(width, height);
  // The default framebuffer may have no alpha, or a meaningless one: the picture is opaque.
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  // Encoded in memory and written as every file of the game is: never through a link.
  platform::SavedFile::Bytes png;
  auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<platform::SavedFile::Bytes*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
  };
  std::string error;
  if (stbi_write_png_to_func(append, &png, width, height, 4, pixels.data(), width * 4) == 0) {
    platform::Log::Error("cannot encode the screenshot {}", file.string());
    return false;
  }
  // Into a folder that is there: a screenshot makes none.
  std::error_code ec;
  if (file.has_parent_path() && !std::filesystem::is_directory(file.parent_path(), ec)) {
    platform::Log::Error("cannot write the screenshot {}: there is no folder {}", file.string(),
                         file.parent_path().string());
    return false;
  }
  if (!platform::SavedFile::Write(file, png, error)) {
    platform::Log::Error("cannot write the screenshot {}: {}", file.string(), error);
    return false;
  }
  platform::Log::Info("screenshot saved to {}", file.string());
  return true;
}

}  // namespace render
