#include "analytics/analytics_init.h"

#include "platform/io/analytics.h"

void AnalyticsInit::OnStart() {
  // Completes on the check's worker thread; enabling collection is all it does there.
  platform::Analytics::CheckAndFixDependenciesAsync(
      [](platform::Analytics::DependencyStatus) { platform::Analytics::SetCollectionEnabled(true); });
}
