#pragma once

#include <string>

#include "game/i_screen.h"

/// Shows the race time when a race is completed; the flight is frozen while it shows.
class FinishScreen : public BasicScreen, public IFinishScreen {
 public:
  FinishScreen() : BasicScreen(0, false, true) {}
  void SetInfo(const std::string& info) override { info_ = info; }
  const std::string& Info() const { return info_; }

 private:
  std::string info_;
};
