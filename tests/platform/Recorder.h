#pragma once

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"

namespace vorna::test {

// A component that writes "<tag> <Hook>" for each lifecycle call into a shared journal.
class Recorder : public ComponentOf<Recorder> {
 public:
  Recorder() = default;
  Recorder(std::vector<std::string>* journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
  void Awake() override { Note("Awake"); }
  void Start() override { Note("Start"); }
  void Update() override {
    ++updates;
    if (logUpdates) Note("Update");
  }
  void OnDestroy() override { Note("OnDestroy"); }

  int updates = 0;
  bool logUpdates = false;

 private:
  void Note(const char* hook) {
    if (journal_) journal_->push_back(tag_ + " " + hook);
  }
  std::vector<std::string>* journal_ = nullptr;
  std::string tag_;
};

}  // namespace vorna::test
