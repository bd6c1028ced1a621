#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/object_template.h"

class FlyPlace;

/// Holds the place templates; at start makes one place from each and collects its tracks.
class Area : public platform::Component {
 public:
  /// The place templates, one per location, in the order they are offered (scene set-up).
  std::vector<platform::ObjectTemplate> FlyPlacesPref;
  /// The places made from the templates, in template order.
  const std::vector<FlyPlace*>& FlyPlaces() const { return flyPlaces_; }
  FlyPlace* CurrentFlyPlace() const { return currentFlyPlace_; }
  /// Makes the first place current.
  void LoadFlyPlace();

 protected:
  void OnStart() override;

 private:
  std::vector<FlyPlace*> flyPlaces_;
  FlyPlace* currentFlyPlace_ = nullptr;
};
