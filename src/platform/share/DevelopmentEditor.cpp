/*
 * Keeps one flag for the whole process, shared by all callers and false at start.
 */
#include "platform/share/DevelopmentEditor.h"

namespace vorna {

bool DevelopmentEditor::running_ = false;

bool DevelopmentEditor::IsRunning() {
  return running_;
}

void DevelopmentEditor::SetRunning(bool running) {
  running_ = running;
}

}  // namespace vorna
