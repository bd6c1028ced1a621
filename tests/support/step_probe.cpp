#include "support/step_probe.h"

#include <utility>

namespace testsupport {

void StepProbe::OnStep() {
  if (once) {
    // Taken out first: the call may arm the next one.
    std::function<void()> call = std::move(once);
    once = nullptr;
    call();
  }
  if (every) every();
}

void StepProbe::OnFrame() {
  if (frame) frame();
}

}  // namespace testsupport
