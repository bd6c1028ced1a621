#pragma once

#include "platform/scene/component.h"

/// Starts the analytics service at start-up: once its dependency check completes, whatever it
/// reports, collection is enabled.
class AnalyticsInit : public platform::Component {
 protected:
  void OnStart() override;
};
