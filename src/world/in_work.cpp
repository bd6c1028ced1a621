/*
 * Supplies the placeholder track's fixed texts.
 */
#include "world/in_work.h"

namespace {
const std::string kName = "In work...";
const std::string kDescription = "Our team is working on creating new tracks. Please come here later ;)";
}  // namespace

// Returns a reference, so the text has to outlive the call.
const std::string& InWork::TrackName() const { return kName; }
const std::string& InWork::TrackDescription() const { return kDescription; }
