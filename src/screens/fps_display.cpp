#include "screens/fps_display.h"

#include <algorithm>

#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"
#include "screens/fps_counter.h"

FpsDisplay::FpsDisplay() {
  for (int n = 0; n < 100; ++n) {
    const char digits[] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    stringsFrom00To99_[static_cast<std::size_t>(n)].assign(digits, 2);
  }
}

void FpsDisplay::OnCreate() { fpsCounter_ = Object().Get<FpsCounter>(); }

void FpsDisplay::OnFrame() { Display(*_averageLabel, fpsCounter_->AverageFPS()); }

void FpsDisplay::Display(platform::Label& label, int fps) const {
  // Two characters fit the string's own buffer: assigning them allocates nothing. Most frames
  // show the same rate as the one before, and then the text is left as it is.
  const std::string& text = stringsFrom00To99_[static_cast<std::size_t>(std::clamp(fps, 0, 99))];
  if (label.text != text) label.text = text;
}
