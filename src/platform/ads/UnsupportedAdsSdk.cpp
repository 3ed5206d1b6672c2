/*
 * Queues the listener of each Initialize and gives it its refusal at the next Poll, while Forget
 * blanks entries in place.
 */
#include "platform/ads/UnsupportedAdsSdk.h"

#include <algorithm>

namespace vorna {

void UnsupportedAdsSdk::Initialize(std::string_view, bool, AdsListener& listener) {
  initFailures_.push_back(&listener);
}

void UnsupportedAdsSdk::Load(std::string_view, AdsListener&) {}

void UnsupportedAdsSdk::Show(std::string_view, AdsListener&) {}

// Entries are blanked, not erased, so a Forget made from inside a callback leaves the count that
// Poll is looping on correct.
void UnsupportedAdsSdk::Forget(const AdsListener& listener) {
  std::replace(initFailures_.begin(), initFailures_.end(), const_cast<AdsListener*>(&listener),
               static_cast<AdsListener*>(nullptr));
}

void UnsupportedAdsSdk::Poll() {
  // Only what was queued before this frame; a listener that initialises again hears next frame.
  for (std::size_t n = initFailures_.size(); n > 0; --n) {
    AdsListener* listener = initFailures_.front();
    initFailures_.pop_front();
    if (listener)
      listener->OnInitializationFailed(AdsError::NotSupported, "ads are not supported on this platform");
  }
}

}  // namespace vorna
