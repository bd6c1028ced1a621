/*
 * Supplies the texts of a free flight; a non-empty ownName replaces the default name.
 */
#include "world/free_fly.h"

namespace {
const std::string kName = "Free fly";
const std::string kDescription = "Just free flight, for fun and learning";
}  // namespace

const std::string& FreeFly::TrackName() const { return ownName.empty() ? kName : ownName; }
const std::string& FreeFly::TrackDescription() const { return kDescription; }
