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
  for (const platform::Ref<Gate>& gate : race_->gates) {
    platform::Shape* frame = gate ? gate->Object().Get<platform::Shape>() : nullptr;
    gates_.push_back({frame, frame ? frame->color : platform::Color{}});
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
  for (std::size_t i = 0; i < gates_.size(); ++i) {
    platform::Shape* frame = gates_[i].frame.Get();
    if (!frame) continue;
    const bool isTarget = race_->gates[i].Get() == target;
    frame->color = isTarget ? platform::Color{kTargetColour.r * glow, kTargetColour.g * glow, kTargetColour.b * glow, 1}
                            : gates_[i].colour;
    frame->unlit = isTarget;
  }
}
