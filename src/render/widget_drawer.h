#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/rect.h"

namespace platform {
class Scene;
}

namespace render {

class DrawDataRenderer;

/// Draws the scene's interface layer (every shown widget, in draw order) over the 3D view with
/// Dear ImGui draw lists and a TrueType font; DrawDataRenderer puts the lists on the screen.
class WidgetDrawer {
 public:
  WidgetDrawer();
  ~WidgetDrawer();
  WidgetDrawer(const WidgetDrawer&) = delete;
  WidgetDrawer& operator=(const WidgetDrawer&) = delete;

  /// Needs a current OpenGL 3.3 context. False (with a logged reason) when the font file is
  /// missing or the back end cannot start; the game then runs without its interface drawn.
  bool Init(const std::filesystem::path& fontFile);
  /// Draws the widgets for a framebuffer of this size in pixels.
  void Draw(const platform::Scene& scene, int width, int height);
  /// Draw calls of the last Draw.
  int DrawCount() const;

  /// The font the game uses: DejaVu Sans from the system's fonts, through the link in the data
  /// folder (the system's file itself when the game has none).
  static std::filesystem::path DefaultFont();

 private:
  unsigned TextureFor(const std::string& picturePath, int& width, int& height);

  struct Texture {
    unsigned id = 0;
    int width = 0, height = 0;
  };
  bool ready_ = false;
  std::unique_ptr<DrawDataRenderer> renderer_;
  std::unordered_map<std::string, Texture> textures_;
  // Where this frame's texts, lines and pictures lie since the layers were last merged: a fill
  // drawn over one of them must not go under it (kept between frames for its capacity).
  std::vector<platform::Rect> upperLayer_;
};

}  // namespace render
