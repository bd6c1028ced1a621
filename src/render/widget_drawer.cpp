#include "render/widget_drawer.h"

#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/button.h"
#include "platform/io/asset_folder.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/interface_layer.h"
#include "platform/ui/label.h"
#include "platform/core/log.h"
#include "platform/ui/on_screen_stick.h"
#include "platform/io/picture.h"
#include "platform/io/resources.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/slider.h"
#include "render/draw_data_renderer.h"

namespace render {

namespace {

// The atlas is rasterised large and scaled down per label, so big and small texts stay crisp.
constexpr float kAtlasFontSize = 48.0f;

ImU32 ToImGui(const platform::Color& c, float alphaScale = 1.0f) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alphaScale));
}

/// The interface's two layers: every solid fill under every text, line and picture. The fills
/// are then one draw without the font texture (see DrawDataRenderer::kSolid), the rest one more,
/// where they would take a draw each whenever the two alternate. A fill that lies over a text or
/// line already drawn (a panel opened over a screen) merges the layers first, so that it covers
/// what it covers.
enum Channel { kFills = 0, kTexts = 1, kChannels = 2 };

/// Solid fills between its making and its end: drawn in the fills' layer without the font
/// texture, and without ImGui's soft fringe where `edged` says that an outline covers the edge
/// anyway. Lines and texts keep the font texture: its baked lines are smoother.
class SolidFill {
 public:
  explicit SolidFill(ImDrawList& list, bool edged = false) : list_(list), flags_(list.Flags) {
    list_.ChannelsSetCurrent(kFills);
    list_.PushTextureID(reinterpret_cast<ImTextureID>(DrawDataRenderer::kSolid));
    if (edged) list_.Flags &= ~ImDrawListFlags_AntiAliasedFill;
  }
  ~SolidFill() {
    list_.Flags = flags_;
    list_.PopTextureID();
    list_.ChannelsSetCurrent(kTexts);
  }
  SolidFill(const SolidFill&) = delete;
  SolidFill& operator=(const SolidFill&) = delete;

 private:
  ImDrawList& list_;
  ImDrawListFlags flags_;
};

/// Widget space is in pixels from the bottom left; ImGui's from the top left.
struct Frame {
  float height;
  ImVec2 P(float x, float y) const { return ImVec2(x, height - y); }
  // ImGui wants the top left corner here, which is the widget rectangle's upper edge. On a screen
  // 600 high, a rectangle with y 100 and height 50 gives y 450 here and 500 in Max.
  ImVec2 Min(const platform::Rect& r) const { return ImVec2(r.x, height - (r.y + r.height)); }
  ImVec2 Max(const platform::Rect& r) const { return ImVec2(r.x + r.width, height - r.y); }
};

/// Rotation about the screen normal, from the object's world rotation.
float ScreenAngleRadians(const platform::SceneObject& object) {
  return object.EulerAngles().z * platform::math::kDegToRad;
}

// Gives the corners as top left, top right, bottom right, bottom left, the order the texture
// coordinates in DrawImage rely on. The turn is done about the pivot while y still runs up, and
// only then flipped, so a positive angle turns anticlockwise on the screen.
void RotatedCorners(const platform::Widget& widget, const Frame& f, ImVec2 out[4]) {
  const platform::Rect r = widget.ScreenRect();
  const platform::Vec2 pivot = widget.ScreenPosition();
  const float a = ScreenAngleRadians(widget.Object());
  const float c = std::cos(a), s = std::sin(a);
  const platform::Vec2 corners[4] = {{r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}, {r.x, r.y}};
  for (int i = 0; i < 4; ++i) {
    const platform::Vec2 d = corners[i] - pivot;
    out[i] = f.P(pivot.x + d.x * c - d.y * s, pivot.y + d.x * s + d.y * c);
  }
}

void DrawText(ImDrawList& list, const std::string& text, const platform::Rect& rect, float size,
              platform::Label::Alignment alignment, ImU32 colour, const Frame& f) {
  if (text.empty()) return;
  ImFont* font = ImGui::GetFont();
  // No width limit is given, so long text is not wrapped and may run past the rectangle.
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
  float x = rect.x;
  if (alignment == platform::Label::Alignment::Centre) x = rect.x + (rect.width - extent.x) * 0.5f;
  if (alignment == platform::Label::Alignment::Right) x = rect.x + rect.width - extent.x;
  // The text's upper edge, with y up, for vertical centring: a rectangle at y 100 of height 40 and
  // text 20 high give 130, so the text spans 110 to 130.
  const float top = rect.y + (rect.height + extent.y) * 0.5f;
  // A soft shadow keeps white text readable over a bright sky.
  const float shadow = std::max(1.0f, size * 0.06f);
  // The shift comes before the last mask: alpha 255 becomes 127, and the bit that slips into the
  // colour channels is cleared, leaving black at half the text's opacity.
  const ImU32 shadowColour = (colour & IM_COL32_A_MASK) >> 1 & IM_COL32_A_MASK;
  list.AddText(font, size, f.P(x + shadow, top - shadow), shadowColour, text.c_str());
  list.AddText(font, size, f.P(x, top), colour, text.c_str());
}

/// A five-pointed star, point up, filling the image's rectangle as far as it fits and turned
/// with it: ten rim points, alternately on the outer and the inner circle.
void StarPoints(const platform::Image& image, const ImVec2 corners[4], ImVec2 points[10]) {
  // The inner circle of a regular star: sin 18 / sin 54 of the outer one.
  constexpr float kInner = 0.381966f;
  const platform::Rect r = image.ScreenRect();
  const float outer = std::min(r.width, r.height) * 0.5f;
  // The midpoint of two opposite corners stays the centre even when the pivot lies elsewhere.
  const ImVec2 centre((corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f);
  const float turn = ScreenAngleRadians(image.Object());
  for (int k = 0; k < 10; ++k) {
    const float radius = k % 2 == 0 ? outer : outer * kInner;
    // Starts straight up at 90 degrees and steps by 36, so even points are tips and odd ones
    // notches.
    const float a = 1.5707963f + turn + static_cast<float>(k) * 0.62831853f;
    // ImGui's y runs down.
    points[k] = ImVec2(centre.x + radius * std::cos(a), centre.y - radius * std::sin(a));
  }
}

bool OnWholePixels(const ImVec2& p) {
  return std::abs(p.x - std::round(p.x)) < 1e-3f && std::abs(p.y - std::round(p.y)) < 1e-3f;
}

void DrawImage(ImDrawList& list, const platform::Image& image, unsigned texture, const Frame& f, float scale) {
  ImVec2 q[4];
  RotatedCorners(image, f, q);
  const ImU32 colour = ToImGui(image.color);
  const bool outlined = image.outline.a > 0;
  const float outlineWidth = image.outlineWidth * scale;
  if (texture != 0) {
    list.AddImageQuad(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), q[0], q[1], q[2], q[3],
                      ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1), colour);
  } else if (image.form == platform::Image::Form::Star) {
    ImVec2 rim[10];
    StarPoints(image, q, rim);
    const ImVec2 centre((q[0].x + q[2].x) * 0.5f, (q[0].y + q[2].y) * 0.5f);
    // A fan of triangles from the centre without edge smoothing, which would show at the seams
    // of a see-through star; the rim is smoothed by a thin line round it instead.
    {
      const SolidFill solid(list, true);
      for (int k = 0; k < 10; ++k) list.AddTriangleFilled(centre, rim[k], rim[(k + 1) % 10], colour);
    }
    list.AddPolyline(rim, 10, colour, ImDrawFlags_Closed, 1.0f);
    if (outlined) list.AddPolyline(rim, 10, ToImGui(image.outline), ImDrawFlags_Closed, outlineWidth);
    return;
  } else if (q[0].y == q[1].y && q[1].x == q[2].x && OnWholePixels(q[0]) && OnWholePixels(q[2])) {
    // Square to the screen, its edges between pixels: two triangles, no fringe (ImGui's would
    // lie half outside the rectangle, half inside, and change nothing).
    const SolidFill solid(list);
    list.AddRectFilled(ImVec2(std::min(q[0].x, q[2].x), std::min(q[0].y, q[2].y)),
                       ImVec2(std::max(q[0].x, q[2].x), std::max(q[0].y, q[2].y)), colour);
  } else {
    const SolidFill solid(list, outlined);
    list.AddQuadFilled(q[0], q[1], q[2], q[3], colour);
  }
  if (outlined) list.AddPolyline(q, 4, ToImGui(image.outline), ImDrawFlags_Closed, outlineWidth);
}

}  // namespace

std::filesystem::path WidgetDrawer::DefaultFont() {
  // The asset folder holds a link to the system's font rather than a copy of it, so the font
  // package's updates reach the game.
  const std::filesystem::path& data = platform::AssetFolder::Current();
  const std::filesystem::path systemFont = DRONESIM_SYSTEM_FONT;
  if (data.empty()) return systemFont;
  return data / "fonts" / systemFont.filename();
}

bool WidgetDrawer::Init(const std::filesystem::path& fontFile) {
  // A missing font file would abort inside ImGui: check first.
  std::error_code error;
  // With an error code passed in, a failed lookup returns false instead of throwing.
  if (!std::filesystem::is_regular_file(fontFile, error)) {
    platform::Log::Error("font {} not found: the interface is not drawn (install fonts-dejavu-core)",
                         fontFile.string());
    return false;
  }
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Keeps ImGui from reading or writing a settings file.
  io.IniFilename = nullptr;
  io.Fonts->AddFontFromFileTTF(fontFile.c_str(), kAtlasFontSize);
  renderer_ = DrawDataRenderer::Create();
  if (!renderer_) {
    platform::Log::Error("the interface drawer could not start on this OpenGL context");
    // The destructor skips its cleanup while ready_ is false, so the context has to go here.
    ImGui::DestroyContext();
    return false;
  }
  renderer_->UploadFonts();
  ready_ = true;
  return true;
}

WidgetDrawer::WidgetDrawer() = default;

WidgetDrawer::~WidgetDrawer() {
  if (!ready_) return;
  for (auto& [path, texture] : textures_) glDeleteTextures(1, &texture.id);
  renderer_.reset();
  ImGui::DestroyContext();
}

int WidgetDrawer::DrawCount() const { return renderer_ ? renderer_->DrawCount() : 0; }

// An empty picture is cached too, so a path that failed to load is not tried again every frame.
unsigned WidgetDrawer::TextureFor(const std::string& picturePath, int& width, int& height) {
  auto it = textures_.find(picturePath);
  if (it == textures_.end()) {
    Texture texture;
    const platform::Picture picture = platform::Resources::LoadPicture(picturePath);
    if (!picture.Empty()) {
      glGenTextures(1, &texture.id);
      glBindTexture(GL_TEXTURE_2D, texture.id);
      // The default minifying filter needs mipmaps, and only level 0 is uploaded; without this
      // line the texture would be incomplete.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   picture.rgba.data());
      texture.width = picture.width;
      texture.height = picture.height;
    }
    it = textures_.emplace(picturePath, texture).first;
  }
  width = it->second.width;
  height = it->second.height;
  return it->second.id;
}

void WidgetDrawer::Draw(const platform::Scene& scene, int width, int height) {
  if (!ready_) return;
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  ImGui::NewFrame();
  ImDrawList& list = *ImGui::GetBackgroundDrawList();
  list.ChannelsSplit(kChannels);
  list.ChannelsSetCurrent(kTexts);
  const Frame f{static_cast<float>(height)};
  const float scale = platform::InterfaceLayer::ScaleFactor();

  upperLayer_.clear();
  auto overlaps = [](const platform::Rect& a, const platform::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  };
  platform::InterfaceLayer::ForEachShownWidget(scene, [&](platform::Widget& widget) {
    const platform::Rect r = widget.ScreenRect();
    const auto* solidImage = dynamic_cast<const platform::Image*>(&widget);
    if (solidImage && (!solidImage->picturePath.empty() || (solidImage->outline.a > 0 && solidImage->outlineWidth > 0))) solidImage = nullptr;
    const bool drawsFill = !dynamic_cast<const platform::Label*>(&widget);
    if (drawsFill && std::any_of(upperLayer_.begin(), upperLayer_.end(),
                                 [&](const platform::Rect& upper) { return overlaps(r, upper); })) {
      list.ChannelsMerge();
      list.ChannelsSplit(kChannels);
      list.ChannelsSetCurrent(kTexts);
      upperLayer_.clear();
    }
    // Everything but a plain coloured image puts a text, a line or a picture in the upper layer.
    if (!solidImage) upperLayer_.push_back(r);
    const float worldScale = widget.Object().WorldScale().x;
    if (auto* button = dynamic_cast<platform::Button*>(&widget)) {
      const float dim = button->usable ? 1.0f : 0.45f;
      const float rounding = std::min(r.width, r.height) * 0.2f;
      {
        // The outline covers the fill's edge.
        const SolidFill solid(list, true);
        list.AddRectFilled(f.Min(r), f.Max(r), ToImGui(button->color, dim), rounding);
      }
      list.AddRect(f.Min(r), f.Max(r), ToImGui({1, 1, 1, 0.25f * dim}), rounding, 0, 2.0f);
    } else if (auto* label = dynamic_cast<platform::Label*>(&widget)) {
      DrawText(list, label->text, r, label->fontSize * scale * worldScale, label->alignment, ToImGui(label->color), f);
    } else if (auto* image = dynamic_cast<platform::Image*>(&widget)) {
      int w = 0, h = 0;
      const unsigned texture = image->picturePath.empty() ? 0 : TextureFor(image->picturePath, w, h);
      DrawImage(list, *image, texture, f, scale);
    } else if (auto* slider = dynamic_cast<platform::Slider*>(&widget)) {
      const float midY = r.y + r.height * 0.5f;
      const float knobX = r.x + r.width * slider->Fraction();
      list.AddLine(f.P(r.x, midY), f.P(r.x + r.width, midY), ToImGui({1, 1, 1, 0.3f}), 6.0f);
      list.AddLine(f.P(r.x, midY), f.P(knobX, midY), ToImGui({0.35f, 0.7f, 1, 1}), 6.0f);
      const SolidFill solid(list);
      list.AddCircleFilled(f.P(knobX, midY), r.height * 0.4f, ToImGui({1, 1, 1, 1}));
    } else if (auto* field = dynamic_cast<platform::InputField*>(&widget)) {
      {
        const SolidFill solid(list, true);
        list.AddRectFilled(f.Min(r), f.Max(r), ToImGui(field->color), 6.0f);
      }
      list.AddRect(f.Min(r), f.Max(r), ToImGui({1, 1, 1, 0.4f}), 6.0f, 0, 2.0f);
      platform::Rect inner = r;
      inner.x += 10;
      inner.width -= 20;
      const bool empty = field->Text().empty();
      DrawText(list, empty ? field->placeholder : field->Text(), inner, field->fontSize * scale * worldScale,
               platform::Label::Alignment::Left, empty ? ToImGui({1, 1, 1, 0.4f}) : ToImGui(field->textColor), f);
    } else if (auto* stick = dynamic_cast<platform::OnScreenStick*>(&widget)) {
      const platform::Rect handle = stick->HandleScreenRect();
      const platform::Vec2 c = r.Centre();
      {
        const SolidFill solid(list, true);
        list.AddCircleFilled(f.P(c.x, c.y), r.width * 0.5f, ToImGui({0, 0, 0, 0.25f}), 48);
      }
      list.AddCircle(f.P(c.x, c.y), r.width * 0.5f, ToImGui({1, 1, 1, 0.5f}), 48, 3.0f);
      const platform::Vec2 hc = handle.Centre();
      const SolidFill solid(list);
      list.AddCircleFilled(f.P(hc.x, hc.y), handle.width * 0.5f, ToImGui({1, 1, 1, 0.7f}), 32);
    }
  });

  list.ChannelsMerge();
  ImGui::Render();
  renderer_->Draw(*ImGui::GetDrawData(), width, height);
}

}  // namespace render
