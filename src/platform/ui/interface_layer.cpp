#include "platform/ui/interface_layer.h"

#include <cmath>

#include "platform/core/log.h"
#include "platform/core/screen.h"

namespace platform {

bool InterfaceLayer::SetScaleFactor(float factor) {
  if (!(factor > 0) || !std::isfinite(factor)) {
    Log::Warning("interface scale factor {} refused; keeping {}", factor, scaleFactor_);
    return false;
  }
  scaleFactor_ = factor;
  return true;
}

Vec2 InterfaceLayer::ScreenSize() {
  return {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
}

Widget* InterfaceLayer::HitTest(const Scene& scene, Vec2 point) {
  Widget* top = nullptr;
  // Draw order puts later elements on top, so the last hit wins.
  ForEachShownWidget(scene, [&](Widget& widget) {
    if (widget.blocksPointer && widget.Covers(point)) top = &widget;
  });
  return top;
}

std::size_t InterfaceLayer::Find(int pointerId) const {
  for (std::size_t i = 0; i < presses_.size(); ++i) {
    if (presses_[i].pointerId == pointerId) return i;
  }
  return presses_.size();
}

Widget* InterfaceLayer::HeldBy(int pointerId) const {
  const std::size_t index = Find(pointerId);
  return index < presses_.size() ? HeldElement(index) : nullptr;
}

void InterfaceLayer::PointerDown(int pointerId, Vec2 point) {
  // A press on a pointer that is still down means its release was lost: end that press first,
  // so the element it held does not stay held for good.
  if (const std::size_t index = Find(pointerId); index < presses_.size()) Release(index, point, false);

  Widget* widget = HitTest(scene_, point);
  // A second finger on a held element is swallowed rather than handed to it: two pointers
  // driving one stick would fight, and either release would reset it under the other.
  if (!widget || widget->held_) return;
  widget->held_ = true;
  widget->heldBy_ = pointerId;
  presses_.push_back({pointerId, Ref<Widget>(widget)});
  widget->OnPointerDown(point);
}

void InterfaceLayer::PointerMove(int pointerId, Vec2 point) {
  const std::size_t index = Find(pointerId);
  if (index == presses_.size()) return;
  Widget* widget = HeldElement(index);
  if (!widget) {
    Forget(index);
    return;
  }
  widget->OnPointerDrag(point);
}

void InterfaceLayer::PointerUp(int pointerId, Vec2 point) {
  const std::size_t index = Find(pointerId);
  if (index < presses_.size()) Release(index, point, true);
}

Widget* InterfaceLayer::HeldElement(std::size_t index) const {
  const Press& press = presses_[index];
  Widget* widget = press.widget.Get();
  // Destroyed, or hidden since (which ended the press), or held by another pointer by now.
  if (!widget || !widget->Shown() || !widget->held_ || widget->heldBy_ != press.pointerId) return nullptr;
  return widget;
}

void InterfaceLayer::Forget(std::size_t index) {
  const Press& press = presses_[index];
  // Still marked as this pointer's (hidden by a hide hook that did not end the press): unmark
  // it, or it would refuse every later press.
  if (Widget* widget = press.widget.Get(); widget && widget->held_ && widget->heldBy_ == press.pointerId) {
    widget->held_ = false;
  }
  presses_.erase(presses_.begin() + static_cast<std::ptrdiff_t>(index));
}

void InterfaceLayer::Release(std::size_t index, Vec2 point, bool mayClick) {
  Widget* widget = HeldElement(index);
  const Ref<Widget> ref(widget);
  Forget(index);
  if (!widget) return;
  // Decided before the release hook runs, which may rearrange the interface.
  const bool click = mayClick && HitTest(scene_, point) == widget;
  widget->OnPointerUp(point);
  if (click && ref && ref->Shown()) ref->OnClick();
}

}  // namespace platform
