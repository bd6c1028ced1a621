#include "world/target_gate_highlight.h"

#include <cmath>

#include "game/main_controller.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/shape.h"
#include "platform/scene/time.h"
#include "world/circuit_race.h"
#include "world/gate.h"

void TargetGateHighlight::OnStart() {
  race_ = Object().Get<CircuitRace>();
  if (!race_) return;
  for (std::size_t i = 0; i < race_->gates.size(); ++i) {
    const platform::Ref<Gate>& gate = race_->gates[i];
    if (!gate) continue;
    // The gate's own shape, and the parts of a frame drawn in pieces (an arch, a flag's cloth).
    std::vector<platform::Shape*> frames;
    if (platform::Shape* own = gate->Object().Get<platform::Shape>()) frames.push_back(own);
    for (std::size_t c = 0; c < gate->Object().ChildCount(); ++c) {
      platform::SceneObject& child = gate->Object().Child(c);
      if (child.Name() != "Frame") continue;
      if (platform::Shape* part = child.Get<platform::Shape>()) frames.push_back(part);
    }
    for (platform::Shape* frame : frames) gates_.push_back({frame, frame->color, i});
  }
}

void TargetGateHighlight::OnFrame() {
  if (!race_) return;
  // Real time, so the pulse goes on while the flight is frozen on the finish screen.
  phase_ = std::fmod(phase_ + platform::Time::UnscaledDelta() * 4.0f, 6.2831853f);
  const float glow = 0.8f + 0.2f * std::sin(phase_);
  // Only while a game is on: a finished or left race stays in the menu's background with
  // every gate in its own colour.
  const MainController* main = MainController::Instance();
  const Gate* target = main && main->GameIsOn() ? race_->TargetGate() : nullptr;
  for (const GateLook& look : gates_) {
    platform::Shape* frame = look.frame.Get();
    if (!frame) continue;
    const bool isTarget = race_->gates[look.gate].Get() == target;
    frame->color = isTarget ? platform::Color{kTargetColour.r * glow, kTargetColour.g * glow, kTargetColour.b * glow, 1}
                            : look.colour;
    frame->unlit = isTarget;
  }
}
