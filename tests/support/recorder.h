/*
 * Lets a test compare the order of lifecycle calls across objects, since components given the same
 * list append to it as their hooks run.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/scene_object.h"

namespace testsupport {

/// Records every lifecycle call as "<object>.<hook>" into a shared list.
class Recorder : public platform::Component {
 public:
  // Only a reference is kept, so the list must outlive the component, whose destroy hook still
  // appends.
  explicit Recorder(std::vector<std::string>& log) : log_(log) {}

 protected:
  void OnCreate() override { Note("create"); }
  void OnShow() override { Note("show"); }
  void OnStart() override { Note("start"); }
  void OnStep() override { Note("step"); }
  void OnFrame() override { Note("frame"); }
  void OnHide() override { Note("hide"); }
  void OnDestroy() override { Note("destroy"); }

 private:
  void Note(const char* hook) { log_.push_back(Object().Name() + "." + hook); }
  std::vector<std::string>& log_;
};

}  // namespace testsupport
