#pragma once

#include "platform/scene/event.h"
#include "platform/core/math.h"
#include "platform/ui/widget.h"

namespace platform {

class Label;

/// A pressable rectangle. Its caption, if any, is a Label on a child object.
class Button : public Widget {
 public:
  Button() {
    size = {240, 60};
    blocksPointer = true;
  }

  /// Raised on a click while the button is usable.
  Event<> onClick;
  /// An unusable button is still drawn and still stops the pointer, but ignores clicks.
  bool usable = true;
  Color color{0.25f, 0.25f, 0.3f, 1};

  /// The first Label on the button's shown descendants (not on the button's own object).
  Label* Caption() const;

  void OnClick() override;
};

}  // namespace platform
